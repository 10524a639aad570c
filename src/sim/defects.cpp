// SPDX-License-Identifier: GPL-2.0-or-later
// Defects are data: sorted, non-overlapping ranges from the bench file, plus the sectors the
// drive has reallocated since.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

// A reallocated sector lives in the spare area: a short excursion of the heads.
uint64_t ReallocatedSectorUs(const SimDrive& d) {
  // At the default 7200 rpm and 1000 us track seek this is about 6.2 ms: half a turn of roughly
  // 4.2 ms, plus a track seek out and one back.
  return RevolutionUs(d.desc) / 2 + 2 * uint64_t{d.desc.seek_track_us};
}

bool IsReallocated(const SimDrive& d, uint64_t lba) {
  return std::binary_search(d.nv.reallocated.begin(), d.nv.reallocated.end(), lba);
}

// Counts [first, end) by subtracting two positions, so the list must stay sorted and free of
// duplicates.
uint32_t ReallocatedIn(const SimDrive& d, uint64_t first, uint64_t end) {
  const auto& r = d.nv.reallocated;
  return static_cast<uint32_t>(std::lower_bound(r.begin(), r.end(), end) -
                               std::lower_bound(r.begin(), r.end(), first));
}

// The first defect whose range ends after `lba`.
size_t FirstDefectFrom(const SimDrive& d, uint64_t lba) {
  const auto& v = d.desc.defects;
  // Ranges that are sorted and do not overlap have ascending ends too, so a binary search on the
  // ends works. The result may start beyond `lba` or be the list's size; callers check both.
  return static_cast<size_t>(
      std::upper_bound(v.begin(), v.end(), lba,
                       [](uint64_t x, const DefectDescription& e) { return x < e.lba + e.count; }) -
      v.begin());
}

}  // namespace

// True when sector `s` of defect `i` fails a read now.
bool SectorFails(const SimDrive& d, size_t i, uint64_t s) {
  const DefectDescription& e = d.desc.defects[i];
  if (!e.error || IsReallocated(d, s)) return false;
  // Asking does not use up a flaky failure; only a failed read in RunMedia does.
  return !e.flaky || d.flaky_left[i][s - e.lba] > 0;
}

// Stops at the first failing sector: a read of 8 from 19998 with a bad sector at 20000 gives good
// = 2. Writes never fail here; WriteError answers for them.
MediaRun RunMedia(SimDrive& d, uint64_t lba, uint32_t count, bool reading) {
  MediaRun run;
  const uint64_t end = lba + count;
  const auto& defects = d.desc.defects;
  for (size_t i = FirstDefectFrom(d, lba); i < defects.size() && defects[i].lba < end; ++i) {
    const DefectDescription& e = defects[i];
    const uint64_t a = std::max(lba, e.lba), b = std::min(end, e.lba + e.count);
    run.extra_us += uint64_t{e.busy_ms} * 1000;
    uint64_t stop = b;
    if (reading && e.error)
      for (uint64_t s = a; s < b && stop == b; ++s)
        if (SectorFails(d, i, s)) stop = s;
    // Time is charged only up to `stop`, so neither the failing sector nor those after it add any.
    if (e.error) run.extra_us += ReallocatedIn(d, a, stop) * ReallocatedSectorUs(d);
    if (reading) run.extra_us += uint64_t{e.delay_ms} * 1000 * (stop - a);
    if (stop < b) {
      run.good = static_cast<uint32_t>(stop - lba);
      run.failed = true;
      run.error = e.error;
      // Only the sector that stopped the read loses a failure; later ones in the range keep
      // theirs. With flaky = 2 the third read passes it.
      if (e.flaky) --d.flaky_left[i][stop - e.lba];
      return run;
    }
  }
  run.good = count;
  return run;
}

bool WriteOverDefects(SimDrive& d, uint64_t lba, uint32_t count) {
  const uint64_t end = lba + count;
  const auto& defects = d.desc.defects;
  auto& r = d.nv.reallocated;
  std::vector<uint64_t> added;
  for (size_t i = FirstDefectFrom(d, lba); i < defects.size() && defects[i].lba < end; ++i) {
    const DefectDescription& e = defects[i];
    if (!e.error || !e.repairable) continue;
    for (uint64_t s = std::max(lba, e.lba); s < std::min(end, e.lba + e.count); ++s) {
      const auto at = std::lower_bound(r.begin(), r.end(), s);
      // Sectors already reallocated stay out of `added`, or the rollback below would drop them as
      // well.
      if (at != r.end() && *at == s) continue;
      r.insert(at, s);
      added.push_back(s);
    }
  }
  // A spare sector that the drive cannot record in its reserved area is no reallocation: the
  // next power-on would find the sector bad again.
  if (added.empty() || d.SaveState()) return true;
  // Undoes just this call's insertions, so memory again matches the list before the write.
  for (uint64_t s : added) r.erase(std::lower_bound(r.begin(), r.end(), s));
  return false;
}

uint8_t WriteError(const SimDrive& d, uint64_t lba) {
  const size_t i = FirstDefectFrom(d, lba);
  if (i == d.desc.defects.size()) return 0;
  const DefectDescription& e = d.desc.defects[i];
  if (e.lba > lba || e.repairable || !SectorFails(d, i, lba)) return 0;
  return e.error;
}

uint32_t PendingSectors(const SimDrive& d) {
  uint32_t n = 0;
  for (size_t i = 0; i < d.desc.defects.size(); ++i) {
    const DefectDescription& e = d.desc.defects[i];
    if (!e.error) continue;
    if (!e.flaky) {
      // Without flaky counters every sector not reallocated fails, so no walk is needed.
      n += e.count - ReallocatedIn(d, e.lba, e.lba + e.count);
      continue;
    }
    for (uint64_t s = e.lba; s < e.lba + e.count; ++s) n += SectorFails(d, i, s);
  }
  return n;
}

uint8_t SectorError(const SimDrive& d, uint64_t lba) {
  const size_t i = FirstDefectFrom(d, lba);
  // The defect found may lie wholly after `lba`, which then reads good.
  if (i == d.desc.defects.size() || d.desc.defects[i].lba > lba) return 0;
  return SectorFails(d, i, lba) ? d.desc.defects[i].error : 0;
}

std::optional<uint64_t> FirstFailingSector(const SimDrive& d) {
  for (size_t i = 0; i < d.desc.defects.size(); ++i) {
    const DefectDescription& e = d.desc.defects[i];
    // Defects are in LBA order, so the first hit is the lowest; those without error bits are
    // skipped.
    for (uint64_t s = e.lba; e.error && s < e.lba + e.count; ++s)
      if (SectorFails(d, i, s)) return s;
  }
  return std::nullopt;
}

}  // namespace vorn::sim
