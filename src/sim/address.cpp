// Sector addresses in the task file: LBA, or CHS through the current translation.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

// CHS reaches at most 16383 x 16 x 63 sectors on a drive that also speaks LBA.
constexpr uint32_t kChsLimit = 16383u * 16 * 63;

}  // namespace

Geometry TranslationFor(uint16_t heads, uint16_t sectors, uint32_t user_sectors) {
  Geometry g{0, heads, sectors};
  const uint32_t per_cylinder = uint32_t{heads} * sectors;
  if (per_cylinder) g.cylinders = std::min<uint32_t>(65535, user_sectors / per_cylinder);
  return g;
}

Geometry DefaultGeometry(const DriveDescription& desc, uint32_t user_sectors) {
  const auto heads = static_cast<uint16_t>(std::min<uint32_t>(*desc.heads, 16));
  const auto sectors = static_cast<uint16_t>(std::min<uint32_t>(*desc.sectors, 255));
  const uint32_t reach = *desc.capacity ? std::min(user_sectors, kChsLimit) : user_sectors;
  Geometry g = TranslationFor(heads, sectors, reach);
  g.cylinders = std::min(g.cylinders, *desc.cylinders);
  return g;
}

uint32_t NativeSectors(const DriveDescription& desc) {
  // The bench refuses a CHS drive above 2^28 sectors, so the product fits.
  return *desc.capacity ? *desc.capacity : *desc.cylinders * *desc.heads * *desc.sectors;
}

bool DecodeAddress(SimDrive& d, uint32_t& lba) {
  const TaskRegisters& r = d.regs;
  if (r.dev_head & ata::kHeadLba) {
    d.chs = false;
    lba = r.sector | uint32_t{r.cyl_lo} << 8 | uint32_t{r.cyl_hi} << 16 |
          uint32_t(r.dev_head & 0x0F) << 24;
    return true;
  }
  d.chs = true;
  if (!d.chs_valid) return false;
  const Geometry& g = d.current_chs;
  const uint32_t cylinder = r.cyl_lo | uint32_t{r.cyl_hi} << 8;
  const uint32_t head = r.dev_head & 0x0F;
  if (r.sector == 0 || r.sector > g.sectors || head >= g.heads || cylinder >= g.cylinders)
    return false;
  lba = (cylinder * g.heads + head) * g.sectors + r.sector - 1;
  return true;
}

void ReportAddress(SimDrive& d, uint32_t lba) {
  TaskRegisters& r = d.regs;
  if (d.chs && d.chs_valid && d.current_chs.heads && d.current_chs.sectors) {
    const Geometry& g = d.current_chs;
    const uint32_t cylinder = lba / (uint32_t{g.heads} * g.sectors);
    r.sector = static_cast<uint8_t>(lba % g.sectors + 1);
    r.cyl_lo = static_cast<uint8_t>(cylinder);
    r.cyl_hi = static_cast<uint8_t>(cylinder >> 8);
    r.dev_head = static_cast<uint8_t>((r.dev_head & 0xF0) | (lba / g.sectors % g.heads));
  } else {
    r.sector = static_cast<uint8_t>(lba);
    r.cyl_lo = static_cast<uint8_t>(lba >> 8);
    r.cyl_hi = static_cast<uint8_t>(lba >> 16);
    r.dev_head = static_cast<uint8_t>((r.dev_head & 0xF0) | ((lba >> 24) & 0x0F));
  }
}

}  // namespace vorn::sim
