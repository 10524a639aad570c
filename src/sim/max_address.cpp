// SPDX-License-Identifier: GPL-2.0-or-later
// READ NATIVE MAX ADDRESS and SET MAX ADDRESS, and their 48-bit forms: the host protected area.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

bool HasHpa(const SimDrive& d) {
  return (*d.desc.features & kFeatHpa) && *d.desc.capacity;
}

// SET MAX in CHS form names the last sector through the current translation; the
// cylinder may lie above the current maximum (that is how the area is given back).
bool SetMaxTarget(const SimDrive& d, uint64_t& lba) {
  const TaskRegisters& r = d.regs;
  if (d.ext) {
    lba = Lba48Of(r);
    return (r.dev_head & ata::kHeadLba) != 0;
  }
  if (r.dev_head & ata::kHeadLba) {
    lba = r.sector | uint64_t{r.cyl_lo} << 8 | uint64_t{r.cyl_hi} << 16 |
          uint64_t(r.dev_head & 0x0F) << 24;
    return true;
  }
  const Geometry& g = d.current_chs;
  const uint32_t head = r.dev_head & 0x0F;
  if (!d.chs_valid || r.sector == 0 || r.sector > g.sectors || head >= g.heads) return false;
  const uint64_t cylinder = r.cyl_lo | uint32_t{r.cyl_hi} << 8;
  lba = (cylinder * g.heads + head) * g.sectors + r.sector - 1;
  return true;
}

}  // namespace

// The 28-bit form answers at most 0FFFFFFFh, the most its registers hold; the 48-bit form
// gives the whole native maximum.
void CmdReadNativeMax(SimDrive& d) {
  d.after_native_max = 0;
  if (!HasHpa(d) || !(d.regs.dev_head & ata::kHeadLba))
    return d.Finish(kCommandUs, ata::kErrorAbrt);
  d.chs = false;
  const uint64_t last = d.native_sectors - 1;
  ReportAddress(d, d.ext ? last : std::min<uint64_t>(last, ata::kLba28Sectors));
  d.after_native_max = d.opcode;
  d.Finish(kCommandUs);
}

// Each form follows its own READ NATIVE MAX ADDRESS.
void CmdSetMax(SimDrive& d) {
  const uint8_t read_first = d.ext ? ata::kReadNativeMaxAddressExt : ata::kReadNativeMaxAddress;
  uint64_t last = 0;
  if (!HasHpa(d) || d.after_native_max != read_first || !SetMaxTarget(d, last) ||
      last >= d.native_sectors)
    return d.Finish(kCommandUs, ata::kErrorAbrt);
  // A permanent maximum the drive cannot record is no change at all.
  if (d.regs.count & 0x01) {
    const DriveState before = d.nv;
    d.nv.max_sectors = last + 1;
    if (!d.SaveChange(before)) return d.Finish(kCommandUs, ata::kErrorAbrt);
  }
  d.max_sectors = last + 1;
  d.default_chs = DefaultGeometry(d.desc, d.max_sectors);
  d.current_chs = TranslationFor(
      d.current_chs.heads, d.current_chs.sectors,
      d.default_chs.cylinders * uint64_t{d.default_chs.heads} * d.default_chs.sectors);
  d.Finish(kCommandUs);
}

}  // namespace vorn::sim
