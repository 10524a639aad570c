// READ NATIVE MAX ADDRESS and SET MAX ADDRESS: the host protected area.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

bool HasHpa(const SimDrive& d) {
  return (*d.desc.features & kFeatHpa) && *d.desc.capacity;
}

// SET MAX in CHS form names the last sector through the current translation; the
// cylinder may lie above the current maximum (that is how the area is given back).
bool SetMaxTarget(const SimDrive& d, uint32_t& lba) {
  const TaskRegisters& r = d.regs;
  if (r.dev_head & ata::kHeadLba) {
    lba = r.sector | uint32_t{r.cyl_lo} << 8 | uint32_t{r.cyl_hi} << 16 |
          uint32_t(r.dev_head & 0x0F) << 24;
    return true;
  }
  const Geometry& g = d.current_chs;
  const uint32_t head = r.dev_head & 0x0F;
  if (!d.chs_valid || r.sector == 0 || r.sector > g.sectors || head >= g.heads) return false;
  const uint32_t cylinder = r.cyl_lo | uint32_t{r.cyl_hi} << 8;
  lba = (cylinder * g.heads + head) * g.sectors + r.sector - 1;
  return true;
}

}  // namespace

void CmdReadNativeMax(SimDrive& d) {
  d.after_native_max = false;
  if (!HasHpa(d) || !(d.regs.dev_head & ata::kHeadLba))
    return d.Finish(kCommandUs, ata::kErrorAbrt);
  d.chs = false;
  ReportAddress(d, d.native_sectors - 1);
  d.after_native_max = true;
  d.Finish(kCommandUs);
}

void CmdSetMax(SimDrive& d) {
  uint32_t last = 0;
  if (!HasHpa(d) || !d.after_native_max || !SetMaxTarget(d, last) || last >= d.native_sectors)
    return d.Finish(kCommandUs, ata::kErrorAbrt);
  d.max_sectors = last + 1;
  d.default_chs = DefaultGeometry(d.desc, d.max_sectors);
  d.current_chs = TranslationFor(
      d.current_chs.heads, d.current_chs.sectors,
      d.default_chs.cylinders * uint32_t{d.default_chs.heads} * d.default_chs.sectors);
  if (d.regs.count & 0x01) {
    d.nv.max_sectors = d.max_sectors;
    d.SaveState();
  }
  d.Finish(kCommandUs);
}

}  // namespace vorn::sim
