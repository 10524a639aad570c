// SPDX-License-Identifier: GPL-2.0-or-later
// Sector addresses in the task file: LBA, or CHS through the current translation; the 48-bit
// commands take theirs from both bytes of each register.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

// CHS reaches at most 16383 x 16 x 63 sectors on a drive that also speaks LBA.
constexpr uint64_t kChsLimit = uint64_t{16383} * 16 * 63;

uint64_t Lba28Of(const TaskRegisters& r) {
  return r.sector | uint64_t{r.cyl_lo} << 8 | uint64_t{r.cyl_hi} << 16 |
         uint64_t(r.dev_head & 0x0F) << 24;
}

// Words 60-61 count at most 0FFFFFFFh sectors: LBA 0FFFFFFFh is beyond the 28-bit commands.
uint64_t Lba28Reach(const SimDrive& d) {
  return std::min(d.max_sectors, ata::kLba28Sectors);
}

}  // namespace

Geometry TranslationFor(uint16_t heads, uint16_t sectors, uint64_t user_sectors) {
  Geometry g{0, heads, sectors};
  const uint64_t per_cylinder = uint64_t{heads} * sectors;
  if (per_cylinder)
    g.cylinders = static_cast<uint32_t>(std::min<uint64_t>(65535, user_sectors / per_cylinder));
  return g;
}

Geometry DefaultGeometry(const DriveDescription& desc, uint64_t user_sectors) {
  const auto heads = static_cast<uint16_t>(std::min<uint32_t>(*desc.heads, 16));
  const auto sectors = static_cast<uint16_t>(std::min<uint32_t>(*desc.sectors, 255));
  const uint64_t reach = *desc.capacity ? std::min(user_sectors, kChsLimit) : user_sectors;
  Geometry g = TranslationFor(heads, sectors, reach);
  g.cylinders = std::min(g.cylinders, *desc.cylinders);
  return g;
}

uint64_t NativeSectors(const DriveDescription& desc) {
  return *desc.capacity ? *desc.capacity : uint64_t{*desc.cylinders} * *desc.heads * *desc.sectors;
}

uint64_t Lba48Of(const TaskRegisters& r) {
  return r.sector | uint64_t{r.cyl_lo} << 8 | uint64_t{r.cyl_hi} << 16 |
         uint64_t{r.sector_hob} << 24 | uint64_t{r.cyl_lo_hob} << 32 | uint64_t{r.cyl_hi_hob} << 40;
}

bool DecodeAddress(SimDrive& d, uint64_t& lba) {
  const TaskRegisters& r = d.regs;
  if (d.ext) {
    d.chs = false;
    lba = Lba48Of(r);
    return (r.dev_head & ata::kHeadLba) != 0;  // 48-bit addresses are LBA only
  }
  if (r.dev_head & ata::kHeadLba) {
    d.chs = false;
    lba = Lba28Of(r);
    return true;
  }
  d.chs = true;
  if (!d.chs_valid) return false;
  const Geometry& g = d.current_chs;
  const uint32_t cylinder = r.cyl_lo | uint32_t{r.cyl_hi} << 8;
  const uint32_t head = r.dev_head & 0x0F;
  if (r.sector == 0 || r.sector > g.sectors || head >= g.heads || cylinder >= g.cylinders)
    return false;
  lba = (uint64_t{cylinder} * g.heads + head) * g.sectors + r.sector - 1;
  return true;
}

uint64_t AddressLimit(const SimDrive& d) {
  return d.ext ? d.max_sectors : Lba28Reach(d);
}

void ReportAddress(SimDrive& d, uint64_t lba) {
  TaskRegisters& r = d.regs;
  if (d.chs && d.chs_valid && d.current_chs.heads && d.current_chs.sectors) {
    const Geometry& g = d.current_chs;
    const uint64_t cylinder = lba / (uint64_t{g.heads} * g.sectors);
    r.sector = static_cast<uint8_t>(lba % g.sectors + 1);
    r.cyl_lo = static_cast<uint8_t>(cylinder);
    r.cyl_hi = static_cast<uint8_t>(cylinder >> 8);
    r.dev_head = static_cast<uint8_t>((r.dev_head & 0xF0) | (lba / g.sectors % g.heads));
    return;
  }
  r.sector = static_cast<uint8_t>(lba);
  r.cyl_lo = static_cast<uint8_t>(lba >> 8);
  r.cyl_hi = static_cast<uint8_t>(lba >> 16);
  if (d.ext) {
    // Bits 24-47 in the high-order bytes; device/head keeps what the host wrote.
    r.sector_hob = static_cast<uint8_t>(lba >> 24);
    r.cyl_lo_hob = static_cast<uint8_t>(lba >> 32);
    r.cyl_hi_hob = static_cast<uint8_t>(lba >> 40);
    return;
  }
  r.dev_head = static_cast<uint8_t>((r.dev_head & 0xF0) | ((lba >> 24) & 0x0F));
}

void ReportCount(SimDrive& d, uint32_t left) {
  d.regs.count = static_cast<uint8_t>(left);
  if (d.ext) d.regs.count_hob = static_cast<uint8_t>(left >> 8);
}

}  // namespace vorn::sim
