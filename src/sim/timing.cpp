// SPDX-License-Identifier: GPL-2.0-or-later
// The timing model: spindle, zoned media rate, seeks by distance, read-ahead. Every figure
// is computed from event times; nothing here waits.
#include <algorithm>
#include <cmath>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

constexpr uint32_t kCacheSectors = 4096;  // read-ahead buffer of 2 MB

uint32_t SectorsPerTrack(const SimDrive& d, uint64_t lba) {
  return std::max<uint32_t>(1,
                            static_cast<uint32_t>(double(RevolutionUs(d.desc)) / SectorUs(d, lba)));
}

}  // namespace

uint64_t RevolutionUs(const DriveDescription& desc) {
  return 60'000'000ull / desc.rpm;
}

double SectorUs(const SimDrive& d, uint64_t lba) {
  const double where = d.native_sectors ? double(lba) / double(d.native_sectors) : 0.0;
  const double mb_per_s = d.desc.mb_outer - (d.desc.mb_outer - d.desc.mb_inner) * where;
  return 512.0 / mb_per_s;  // MB/s is bytes per microsecond
}

uint64_t PhysicalCylinder(const SimDrive& d, uint64_t lba) {
  // A dump may give no geometry at all: the heads then sweep as over 16 x 63 sectors.
  const uint64_t per_cylinder = uint64_t{*d.desc.heads} * *d.desc.sectors;
  return lba / (per_cylinder ? per_cylinder : uint64_t{16} * 63);
}

uint64_t SeekUs(const SimDrive& d, uint64_t from, uint64_t to) {
  if (from == to) return 0;
  const uint64_t distance = from > to ? from - to : to - from;
  const uint64_t stroke = std::max<uint64_t>(2, PhysicalCylinder(d, d.native_sectors - 1) + 1);
  const double t2t = d.desc.seek_track_us, full = d.desc.seek_full_us;
  double us = t2t + (full - t2t) * std::sqrt(double(distance - 1) / double(stroke - 1));
  // Quiet acoustic levels move the heads more gently: up to twice the time at 80h.
  if (d.nv.aam_level >= 0x80) us *= 1.0 + double(0xFE - d.nv.aam_level) / 126.0;
  return static_cast<uint64_t>(us);
}

uint64_t SpinUpUs(SimDrive& d) {
  if (d.spinning) return 0;
  const uint64_t us = uint64_t{d.desc.spinup_ms} * 1000;
  d.spinning = true;
  ++d.nv.start_stops;
  d.spin_origin_us = d.event_us + us;
  d.turn_start = 0;
  d.seq_lba = SimDrive::kNoSequence;
  return us;
}

uint64_t JitterUs(SimDrive& d) {
  if (!d.desc.jitter_us) return 0;
  d.rng ^= d.rng << 13;
  d.rng ^= d.rng >> 7;
  d.rng ^= d.rng << 17;
  return d.rng % (uint64_t{d.desc.jitter_us} + 1);
}

uint64_t PositionAt(SimDrive& d, uint64_t lba) {
  uint64_t t = d.event_us + SpinUpUs(d) + kCommandUs + JitterUs(d);
  // Read-ahead: the drive went on reading after the last command; while its buffer had
  // room, the sectors that follow are already on their way.
  if (lba == d.seq_lba && t <= d.seq_end_us + uint64_t(kCacheSectors * SectorUs(d, lba)))
    return d.seq_end_us;
  const uint64_t cylinder = PhysicalCylinder(d, lba);
  t += SeekUs(d, d.head_cylinder, cylinder);
  d.head_cylinder = cylinder;
  const uint64_t rev = d.revolution_us;
  const uint32_t spt = SectorsPerTrack(d, lba);
  const uint64_t angle = lba % spt * rev / spt;
  const uint64_t phase = (t - std::min(t, d.spin_origin_us)) % rev;
  return t + (angle + rev - phase) % rev;
}

uint64_t ErrorRetryUs(const SimDrive& d, bool retries) {
  return RevolutionUs(d.desc) * (retries ? 8 : 2);
}

}  // namespace vorn::sim
