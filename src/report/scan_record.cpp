// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/scan_record.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vorn {
namespace {

// Builds up the record of a scan while it runs, counting into tables of limited size and capping
// the lists of blocks and remaps. BeginScanRecord sizes the tables from the range and the
// time-out, and BeginScanPass comes before each pass's blocks. AddScannedBlock then feeds a block
// to the histogram, the zones, the surface map and the block list. A remap attempt is added before
// the scan it followed, what reading on found after it. EndScanRecord closes the record with the
// scan's own totals.
constexpr uint64_t kFirstLatencyBound = 100;  // us
constexpr int kBinsPerDecade = 10;

int64_t CeilDiv(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

// Bounds 100 us x 10^(n/10) up to the time-out; one bin below the first and one from the
// time-out on.
std::vector<LatencyBin> LatencyBins(uint64_t timeout_us) {
  std::vector<LatencyBin> bins{{kFirstLatencyBound, 0}};
  for (int n = 1;; ++n) {
    const auto bound = static_cast<uint64_t>(
        std::llround(kFirstLatencyBound * std::pow(10.0, static_cast<double>(n) / kBinsPerDecade)));
    // Stopping at equality keeps the time-out from getting two bins when it is itself a step, as
    // 1,000,000 us is at n = 40.
    if (bound >= timeout_us) break;
    bins.push_back({bound, 0});
  }
  if (timeout_us > kFirstLatencyBound) bins.push_back({timeout_us, 0});
  bins.push_back({UINT64_MAX, 0});
  return bins;
}

void CountLatency(ScanRecord& r, uint64_t us) {
  // Finds the first bin whose bound is above the time, so exactly 100 us goes in the second bin.
  const auto it = std::upper_bound(r.latency.begin(), r.latency.end(), us,
                                   [](uint64_t t, const LatencyBin& b) { return t < b.below_us; });
  if (it != r.latency.end()) ++it->blocks;
}

// A block's sectors clipped to the range, as offsets from its start; false when outside it.
bool Offsets(const ScanRecord& r, int64_t first, int64_t last, int64_t& from, int64_t& to) {
  from = std::max(first, r.range_first) - r.range_first;
  to = std::min(last, r.range_last) - r.range_first;
  return from <= to;
}

void CountThroughput(ScanRecord& r, const ScannedBlock& b) {
  int64_t from = 0, to = 0;
  if (r.zones.empty() || !Offsets(r, b.first, b.last, from, to)) return;
  const int64_t size = r.zones.front().last - r.zones.front().first + 1;
  // The zones before the last have the first one's size, so a division finds the zone. A block
  // that crosses into the next zone counts wholly where it starts.
  ThroughputZone& z = r.zones[static_cast<size_t>(from / size)];
  z.sectors += static_cast<uint64_t>(b.last - b.first + 1);
  z.time_us += b.time_us;
  if (z.slowest_first < 0 || b.time_us > z.slowest_us) {
    z.slowest_us = b.time_us;
    z.slowest_first = b.first;
  }
}

void MarkSurface(ScanRecord& r, const ScannedBlock& b) {
  int64_t from = 0, to = 0;
  if (r.surface.empty() || !Offsets(r, b.first, b.last, from, to)) return;
  const auto worst = static_cast<uint8_t>(WorstClass(b.classes));
  for (int64_t cell = from / r.sectors_per_cell; cell <= to / r.sectors_per_cell; ++cell) {
    uint8_t& c = r.surface[static_cast<size_t>(cell)];
    // kNotReached is above every class, so the comparison alone would never replace it.
    if (c == kNotReached || worst > c) c = worst;
  }
}

bool Listed(const ScannedBlock& b) {
  return b.failed || WorstClass(b.classes) >= kFirstListedClass;
}

void ListBlock(ScanRecord& r, const ScannedBlock& b, bool rescan) {
  // The pass must match too, or an entry from an earlier pass would take in this scan.
  if (rescan && !r.blocks.empty() && r.blocks.back().first == b.first &&
      r.blocks.back().pass == r.passes_begun) {
    BlockEntry& e = r.blocks.back();
    ++e.scans;
    if (!b.failed) {
      e.recovered = true;
      return;
    }
    e.classes |= b.classes;
    e.time_us = std::max(e.time_us, b.time_us);
    e.status = b.status;
    e.error = b.error;
    e.failing_sector = b.failing_sector;
    return;
  }
  if (!Listed(b)) return;
  if (r.blocks.size() >= kMaxListedBlocks) {
    ++r.blocks_left_out;
    return;
  }
  r.blocks.push_back({.first = b.first,
                      .last = b.last,
                      .time_us = b.time_us,
                      .classes = b.classes,
                      .status = b.status,
                      .error = b.error,
                      .failing_sector = b.failed ? b.failing_sector : -1,
                      .pass = std::max<uint32_t>(r.passes_begun, 1)});
}

}  // namespace

int WorstClass(uint16_t classes) {
  // The highest set bit wins: bits 7 and 12 give a width of 13, so class 12.
  return classes == 0 ? 0 : std::bit_width(classes) - 1;
}

bool IsErrorEntry(const BlockEntry& b) {
  return b.failing_sector >= 0 || (b.classes >> kTimeClass) != 0 || b.error != 0 ||
         (b.status & 0x01) != 0;
}

void BeginScanRecord(ScanRecord& r, std::chrono::system_clock::time_point start, uint64_t now_us) {
  r.start_time = start;
  r.start_us = now_us;
  r.reached = r.range_first;
  r.latency = LatencyBins(static_cast<uint64_t>(r.settings.timeout_seconds) * 1'000'000);
  const int64_t length = r.range_last - r.range_first + 1;
  r.zones.clear();
  r.surface.clear();
  // An empty range leaves both tables empty, which CountThroughput and MarkSurface test before
  // they divide.
  if (length <= 0) return;
  const int64_t zone = CeilDiv(length, static_cast<int64_t>(kThroughputZones));
  for (int64_t first = 0; first < length; first += zone)
    r.zones.push_back({.first = r.range_first + first,
                       .last = r.range_first + std::min(first + zone, length) - 1});
  // Cells hold whole blocks: 255 sectors, or a track in CHS mode.
  const int64_t block = r.settings.lba_mode ? 255 : std::max<int64_t>(r.drive.sectors, 1);
  // Rounding up twice keeps the map within kSurfaceCells. For 1,000,000 sectors in LBA mode: 500 a
  // cell, rounded up to 2 blocks or 510 sectors, makes 1,961 cells.
  r.sectors_per_cell = CeilDiv(CeilDiv(length, static_cast<int64_t>(kSurfaceCells)), block) * block;
  r.surface.assign(static_cast<size_t>(CeilDiv(length, r.sectors_per_cell)), kNotReached);
}

void BeginScanPass(ScanRecord& r) {
  ++r.passes_begun;
  r.rescan_next = false;
}

void AddScannedBlock(ScanRecord& r, const ScannedBlock& b) {
  ++r.block_scans;
  r.sectors_scanned += static_cast<uint64_t>(b.last - b.first + 1);
  r.reached = b.last + 1;
  // A time-out goes in the last bin whatever its time: the block timer counts polls, which on
  // a quick bus take less than the time-out in all.
  if (b.classes & (1u << kTimeClass))
    ++r.latency.back().blocks;
  else
    CountLatency(r, b.time_us);
  CountThroughput(r, b);
  MarkSurface(r, b);
  // Taken before the end of this call overwrites it: the flag the previous block left tells
  // whether this one is its repeat.
  const bool rescan = r.rescan_next;
  if (r.remap_fresh) {
    r.remap_fresh = false;  // the attempt came after this scan; the next one tells
  } else if (r.remap_pending && !r.remaps.empty()) {
    RemapEntry& last = r.remaps.back();
    // Only a failure at the same sector counts against the remap; one elsewhere in the block does
    // not.
    last.held = !(b.failed && b.failing_sector == last.sector);
    r.remap_pending = false;
  }
  ListBlock(r, b, rescan);
  r.rescan_next = b.rescan_next;
}

void AddRemapAttempt(ScanRecord& r, int64_t sector, bool ok) {
  if (r.remaps.empty() || r.remaps.back().sector != sector || r.remaps.back().held) {
    if (r.remaps.size() >= kMaxListedRemaps) {
      ++r.remaps_left_out;
      // Otherwise the next scan would judge the last listed entry, which this attempt does not
      // belong to.
      r.remap_pending = false;
      return;
    }
    r.remaps.emplace_back().sector = sector;
  }
  RemapEntry& e = r.remaps.back();
  e.attempts.push_back(ok);
  e.held = false;
  r.remap_pending = ok;
  r.remap_fresh = true;
}

const BlockEntry* ReadOnBlock(const ScanRecord& r) {
  if (r.blocks.empty() || r.read_on_bad_total >= kMaxReadOnBadSectors) return nullptr;
  const BlockEntry& b = r.blocks.back();
  // Fast blocks are not listed, so the last entry may be an older one; its end and its pass
  // together tell.
  const bool just_added =
      b.last + 1 == r.reached && b.pass == std::max<uint32_t>(r.passes_begun, 1);
  if (!just_added || b.read_on_end >= 0 || b.failing_sector < b.first || b.failing_sector > b.last)
    return nullptr;
  return &b;
}

void AddReadOn(ScanRecord& r, int64_t end, std::span<const int64_t> bad) {
  if (ReadOnBlock(r) == nullptr) return;
  BlockEntry& b = r.blocks.back();
  // A block 0 to 254 that failed at 100 takes ends from 101 to 255. ReadOnBlock has checked that
  // the failing sector lies inside, so the bounds are in order.
  b.read_on_end = std::clamp(end, b.failing_sector + 1, b.last + 1);
  b.bad_sectors.assign(bad.begin(), bad.end());
  r.read_on_bad_total += bad.size();
}

void EndScanRecord(ScanRecord& r, ScanEnding ending, std::string_view reason, uint64_t now_us,
                   const ScanTotals& totals) {
  r.ending = ending;
  r.end_reason = std::string(reason);
  r.duration_us = now_us - r.start_us;
  // An interrupted pass does not count: 3 begun give 2 finished. The maximum keeps 0 begun from
  // wrapping around.
  r.passes_finished =
      ending == ScanEnding::Finished ? r.passes_begun : std::max<uint32_t>(r.passes_begun, 1) - 1;
  r.class_counts = totals.class_counts;
  r.errors = totals.errors;
  r.warnings = totals.warnings;
}

}  // namespace vorn
