// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan_report.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "console/markup.h"
#include "device/channels.h"
#include "device/config_file.h"
#include "device/identify_decode.h"
#include "device/own_file.h"
#include "device/sector_address.h"
#include "report/report_files.h"
#include "scan/scan_settings.h"
#include "vorn.h"

namespace vorn {
namespace {

// Builds the record of a scan while it runs and turns it into report files at the end.
// BeginScanReport decides from the config whether there is a record, and StartScanRecord fills in
// the drive, bus, settings and range. During a pass NoteBlockClass collects the classes of the
// current block as bits, and NoteScannedBlock takes them and adds the finished block.
// EndScanReport closes the record with the scan's totals and writes it. The active flag in
// v.scan.report ties these together: without it, blocks, passes and remap attempts are not
// recorded.
static_assert(kBlockClassCount == kReportClassCount);

std::string Trimmed(std::string text) {
  // On text of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so everything
  // is erased. The next line then works on an empty string without harm.
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

ReportDrive DriveOf(const Vorn& v) {
  const DriveInfo& d = v.drive;
  const std::span<const uint16_t> words(d.identify);
  ReportDrive r{.model = d.model,
                // As hdparm and the kernel show it: without the blanks around it.
                .serial = Trimmed(IdentifyText(words.subspan(10, 10))),
                .firmware = Trimmed(IdentifyText(words.subspan(23, 4))),
                .lba28_capacity = d.lba_capacity,
                .lba48_capacity = d.lba48_capacity,
                .cylinders = d.cylinders,
                .heads = d.heads,
                .sectors = d.sectors};
  r.sectors_total = LbaCapacity(d);
  // Without an LBA capacity the size comes from the geometry: 16383 cylinders, 16 heads and 63
  // sectors give 16514064.
  if (r.sectors_total <= 0) r.sectors_total = int64_t{d.cylinders} * d.heads * d.sectors;
  return r;
}

// The device number PORT chose, or the one whose ports are selected.
uint16_t DeviceNumber(const Vorn& v) {
  if (v.dev.number != 0) return v.dev.number;
  // Each channel holds two device numbers, 2c + 1 and 2c + 2: channel 1 with the device bit set is
  // number 4. If no base matches, the answer is 1.
  for (size_t c = 0; c < kChannels.size(); ++c)
    if (kChannels[c].base == v.dev.data)
      return static_cast<uint16_t>(2 * c + (v.dev.device_bit ? 2 : 1));
  return 1;
}

// The sectors of one cylinder across all its heads: 16 heads of 63 sectors give 1008.
int64_t TrackSectors(const Vorn& v) {
  return int64_t{v.drive.heads} * v.drive.sectors;
}

// The current block's sectors from 0.
void CurrentBlock(const Vorn& v, int64_t& first, int64_t& last) {
  // Relies on the pass not having moved on yet: RunLbaPass advances current_lba only after the
  // block has been noted.
  const ScanRunState& run = v.scan.run;
  if (v.scan_settings.lba_mode) {
    first = run.current_lba;
    last = first + run.block_count - 1;
    return;
  }
  // In CHS mode a block is one track: with 16 heads and 63 sectors, cylinder 2 head 3 covers
  // sectors 2205 to 2267.
  first = (int64_t{run.current_cylinder} * v.drive.heads + run.current_head) * v.drive.sectors;
  last = first + v.drive.sectors - 1;
}

}  // namespace

int64_t FailingSector(const Vorn& v, const TaskFile& regs) {
  if (!v.scan_settings.lba_mode) {
    ChsAddress a = ChsOf(regs);
    if (a.sector == 0) return -1;
    a.head = v.scan.run.current_head;  // the track's own, as the pass selected it
    // CHS sectors count from 1, hence the - 1: cylinder 2, head 3, sector 5 on a drive with 16
    // heads and 63 sectors is sector 2209.
    return (int64_t{a.cylinder} * v.drive.heads + a.head) * v.drive.sectors + a.sector - 1;
  }
  // The registers must be decoded in the form the block was issued in, since a 48-bit address is
  // laid out differently from a 28-bit one.
  const AddressForm form = v.scan.run.block_ext ? AddressForm::Lba48 : AddressForm::Lba28;
  return static_cast<int64_t>(LbaOf(regs, form));
}

void BeginScanReport(Vorn& v) {
  const std::string mode = ReadConfigKey(v, kScanReportKey);
  v.scan.report.active = false;
  if (mode != "0") StartScanRecord(v);
  // Set after StartScanRecord, which clears name_it. Any mode other than "0" starts a record, and
  // only "2" asks for the name.
  v.scan.report.name_it = mode == "2";
}

void StartScanRecord(Vorn& v) {
  ScanReportState& s = v.scan.report;
  s.active = true;
  s.name_it = false;
  const ScanSettings& set = v.scan_settings;
  ScanRecord& r = s.record;
  // Starts from an empty record, so nothing of an earlier scan is carried over.
  r = ScanRecord{};
  r.version = VORN_VERSION;
  r.drive = DriveOf(v);
  r.bus = {.bus = v.bus_info, .device_number = DeviceNumber(v), .command_block = v.dev.data};
  r.settings = {.lba_mode = set.lba_mode,
                .start_lba = set.start_lba,
                .end_lba = set.end_lba,
                .start_cylinder = set.start_cylinder,
                .end_cylinder = set.end_cylinder,
                .timeout_seconds = set.timeout_seconds,
                .remap = set.remap_enabled,
                .loop = set.loop_passes,
                .standby = set.standby_after_scan,
                .read = set.read_mode};
  if (set.lba_mode) {
    r.range_first = set.start_lba;
    r.range_last = set.end_lba;
  } else {
    r.range_first = int64_t{set.start_cylinder} * TrackSectors(v);
    // The end cylinder is included whole: with 1008 sectors to a cylinder, cylinders 0 to 9 end at
    // sector 10079.
    r.range_last = (int64_t{set.end_cylinder} + 1) * TrackSectors(v) - 1;
  }
  BeginScanRecord(r, std::chrono::system_clock::now(), v.m.clock.NowUs());
}

void NoteScanPass(Vorn& v) {
  if (v.scan.report.active) BeginScanPass(v.scan.report.record);
}

// One bit for each class, so a block can carry several: classes 2 and 7 together give 132. The
// bits gather whether or not a record is active.
void NoteBlockClass(Vorn& v, BlockClass c) {
  v.scan.report.classes |= static_cast<uint16_t>(1u << static_cast<int>(c));
}

void NoteScannedBlock(Vorn& v, uint64_t time_us, const StatusFlags& timed) {
  ScanReportState& s = v.scan.report;
  // Taken and cleared before the active check, so that the classes of one block cannot run into
  // the next.
  const uint16_t classes = std::exchange(s.classes, 0);
  if (!s.active) return;
  // block_failed and retry_block must already be settled for this block, so the call belongs after
  // ClassifyBlock and after the limit on remap attempts has been applied.
  ScannedBlock b{.time_us = time_us,
                 .classes = classes,
                 .status = timed.status,
                 .error = timed.error,
                 .failed = v.scan.results.block_failed,
                 .rescan_next = v.scan.run.retry_block};
  CurrentBlock(v, b.first, b.last);
  if (b.failed) {
    // The remapper has read the registers already (and its commands have changed them since).
    const TaskFile regs =
        v.scan_settings.remap_enabled
            ? v.scan.remap.remap_registers
            : ReadAddressRegisters(v, {.count = true, .head = true, .hob = v.scan.run.block_ext});
    b.failing_sector = FailingSector(v, regs);
  }
  AddScannedBlock(s.record, b);
}

void NoteRemapAttempt(Vorn& v, bool ok) {
  if (!v.scan.report.active) return;
  AddRemapAttempt(v.scan.report.record, FailingSector(v, v.scan.remap.remap_registers), ok);
}

// Returns false when no record is open, which also makes a second call harmless. The record itself
// stays in place for EndScanReport to write.
bool EndScanRecord(Vorn& v, ScanEnding ending, std::string_view reason) {
  ScanReportState& s = v.scan.report;
  if (!s.active) return false;
  s.active = false;
  const ScanResults& results = v.scan.results;
  ScanTotals totals{.errors = results.error_total, .warnings = results.warning_total};
  // std::copy checks no bounds; the static_assert at the top keeps the two class counts equal.
  std::copy(results.block_counters.begin(), results.block_counters.end(),
            totals.class_counts.begin());
  // The five arguments select the record's own overload, so this is not a recursive call.
  EndScanRecord(s.record, ending, reason, v.m.clock.NowUs(), totals);
  return true;
}

void EndScanReport(Vorn& v, ScanEnding ending, std::string_view reason) {
  ScanReportState& s = v.scan.report;
  if (!EndScanRecord(v, ending, reason)) return;
  // A failure is always printed, and success only when name_it is set. Otherwise the function
  // returns before the line break and the screen stays as it was.
  const ReportWritten written = WriteScanReport(s.record, v.File(kReportFolder));
  if (written.error)
    PrintMarkup(v, R"(\12Cannot write the scan report: )" + FileErrorText(written.error) + ".");
  else if (s.name_it)
    PrintMarkup(v, R"(\07Report: )" + std::string(kReportFolder) + "/" + written.name + ".html");
  else
    return;
  LineBreak(v);
}

}  // namespace vorn
