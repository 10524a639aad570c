// SPDX-License-Identifier: GPL-2.0-or-later
// What one surface scan found, kept for the report written after it: the drive, the bus, the
// settings, the outcome, and the blocks that were not fast. Memory stays bounded whatever the
// drive's size: fast blocks leave only counts, a latency histogram, a throughput profile of a
// fixed number of zones and a surface map of a fixed number of cells; the lists of blocks and
// remaps stop growing at a limit and count what they left out.
//
// The scan fills it through the calls below (BeginScanRecord, AddScannedBlock,
// AddRemapAttempt, EndScanRecord) and hands it to WriteScanReport (report/report_files.h).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/bus_description.h"

namespace vorn {

// The scan's block classes in the order of its legend (and of its counters).
inline constexpr int kReportClassCount = 13;
inline constexpr std::array<std::string_view, kReportClassCount> kReportClassNames{
    "fastest", "fast", "medium", "slow", "brown", "red", "time",
    "unc",     "abrt", "idnf",   "amnf", "t0nf",  "bbk"};
// The first class that is not fast: from here on a block is listed.
inline constexpr int kFirstListedClass = 3;
inline constexpr int kTimeClass = 6, kFirstErrorClass = 7;
inline constexpr uint8_t kNotReached = 0xFF;

struct ReportDrive {
  std::string model, serial, firmware;
  int64_t lba28_capacity = 0;  // IDENTIFY words 60-61
  int64_t lba48_capacity = 0;  // words 100-103, 0 without 48-bit addressing
  int32_t cylinders = 0;
  uint16_t heads = 0, sectors = 0;
  int64_t sectors_total = 0;  // what the mapfile covers: the LBA capacity, else the geometry's
};

struct ReportBus {
  BusDescription bus;
  uint16_t device_number = 0;  // 1-10
  uint16_t command_block = 0;  // the channel's first register port
};

struct ReportSettings {
  bool lba_mode = false;
  int64_t start_lba = 0, end_lba = 0;            // LBA mode
  int32_t start_cylinder = 0, end_cylinder = 0;  // CHS mode
  int32_t timeout_seconds = 0;
  bool remap = false, loop = false, standby = false;
  bool read = false;  // blocks read with READ SECTORS, not verified
};

enum class ScanEnding : uint8_t { Finished, UserBreak, Error };

// One block that was not fast. A block scanned again after a remap stays one entry: `scans`
// counts its scans, the classes gather, `failing_sector` is the last one the drive named.
struct BlockEntry {
  int64_t first = 0, last = 0;
  uint64_t time_us = 0;  // the slowest of its scans
  uint16_t classes = 0;  // bit n: class n of kReportClassNames
  uint8_t status = 0, error = 0;
  int64_t failing_sector = -1;  // -1: the block did not end with ERR, or named no sector
  uint32_t pass = 1;
  uint32_t scans = 1;
  bool recovered = false;  // a later scan of the same block ended without error
  // The read scan read on past the failing sector, one command to each further failure: the
  // sectors before `read_on_end` were read, and of those after `failing_sector` the ones in
  // `bad_sectors` failed too. From `read_on_end` to `last` is unknown. -1: not read on.
  int64_t read_on_end = -1;
  std::vector<int64_t> bad_sectors{};
};

// The attempts on one failing sector, in order; `held` when the scan after the last successful
// attempt did not fail at that sector again.
struct RemapEntry {
  int64_t sector = -1;
  std::vector<bool> attempts;  // true: the sector verified after the writes
  bool held = false;
};

struct LatencyBin {
  uint64_t below_us = 0;  // upper bound (exclusive); the last bin takes the rest and the time-outs
  uint64_t blocks = 0;
};

struct ThroughputZone {
  int64_t first = 0, last = 0;  // sectors of the range
  uint64_t sectors = 0, time_us = 0;
  uint64_t slowest_us = 0;
  int64_t slowest_first = -1;
};

inline constexpr size_t kMaxListedBlocks = 100'000, kMaxListedRemaps = 10'000;
// Bad sectors the read scan found reading on, in all: past it no block is read on.
inline constexpr size_t kMaxReadOnBadSectors = 100'000;
inline constexpr size_t kThroughputZones = 300, kSurfaceCells = 2'000;

struct ScanRecord {
  std::string version;  // VORN's
  ReportDrive drive;
  ReportBus bus;
  ReportSettings settings;
  // The range in sectors from 0, whatever the mode (a CHS range from its cylinders).
  int64_t range_first = 0, range_last = -1;

  std::chrono::system_clock::time_point start_time;
  uint64_t start_us = 0, duration_us = 0;  // on the scan's clock
  ScanEnding ending = ScanEnding::Finished;
  std::string end_reason;  // what ended it, when not finished
  uint32_t passes_begun = 0, passes_finished = 0;
  uint64_t block_scans = 0, sectors_scanned = 0;
  // The first sector after the last block scanned, in the last pass.
  int64_t reached = 0;

  std::array<int64_t, kReportClassCount> class_counts{};  // as the legend counts them
  // The scan's own totals: failed and timed-out block scans, brown and red ones.
  int64_t errors = 0, warnings = 0;
  std::vector<BlockEntry> blocks;
  uint64_t blocks_left_out = 0;
  std::vector<RemapEntry> remaps;
  uint64_t remaps_left_out = 0;
  uint64_t read_on_bad_total = 0;

  std::vector<LatencyBin> latency;
  std::vector<ThroughputZone> zones;
  std::vector<uint8_t> surface;  // each cell's worst class, kNotReached before the scan got there
  int64_t sectors_per_cell = 1;

  // The scan's own state between the calls below.
  bool rescan_next = false;
  bool remap_pending = false;  // the last attempt succeeded; the next scan of the block tells
  bool remap_fresh = false;    // it was made on the block being added now
};

// One block as the scan timed and classified it.
struct ScannedBlock {
  int64_t first = 0, last = 0;
  uint64_t time_us = 0;
  uint16_t classes = 0;
  uint8_t status = 0, error = 0;
  bool failed = false;  // ended with ERR
  int64_t failing_sector = -1;
  // The scan goes over this block again (a remap was tried).
  bool rescan_next = false;
};

// Starts the record: everything but the results must be filled in before. Sizes the histogram
// (from 100 us to the time-out), the zones and the surface map over the range.
void BeginScanRecord(ScanRecord& r, std::chrono::system_clock::time_point start, uint64_t now_us);
void BeginScanPass(ScanRecord& r);
void AddScannedBlock(ScanRecord& r, const ScannedBlock& b);
void AddRemapAttempt(ScanRecord& r, int64_t sector, bool ok);
// The block just added, when the read scan may read on inside it: it is listed, failed at one
// of its own sectors, and the record has room for more bad sectors; else null.
const BlockEntry* ReadOnBlock(const ScanRecord& r);
// What reading on inside that block found: read up to `end` (exclusive), and these failed.
void AddReadOn(ScanRecord& r, int64_t end, std::span<const int64_t> bad);
struct ScanTotals {
  std::array<int64_t, kReportClassCount> class_counts{};
  int64_t errors = 0, warnings = 0;
};
void EndScanRecord(ScanRecord& r, ScanEnding ending, std::string_view reason, uint64_t now_us,
                   const ScanTotals& totals);

// The worst of a block's classes: the highest error, else time, else the slowest good class.
int WorstClass(uint16_t classes);
bool IsErrorEntry(const BlockEntry& b);  // ended with ERR or ran past the time-out

}  // namespace vorn
