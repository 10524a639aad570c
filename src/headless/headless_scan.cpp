// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/headless_scan.h"

#include <algorithm>
#include <csignal>

#include "device/waits.h"
#include "headless/exit_status.h"
#include "headless/stop_keys.h"
#include "scan/classify.h"
#include "scan/scan_pass.h"
#include "scan/scan_report.h"
#include "scan/scan_settings.h"
#include "vorn.h"

namespace vorn {
namespace {

// Runs a single surface scan with the console's engine and grades what it found. ApplyScanSettings
// has to succeed first, as it puts the range and options into v.scan_settings. RunHeadlessScan
// then clears the counters, opens the record, waits for the drive, makes one pass, closes the
// record and writes the report, while a hook on the key polling feeds the progress display. The
// result points at the record inside `v`, so ScanExitStatus and other readers need `v` alive and
// no new scan started on it.
constexpr size_t kSecurityWord = 128;  // IDENTIFY word 128, the security status
constexpr uint16_t kSecurityLocked = 0x0004;

std::string SignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

// The two totals cleared here are also what PointOf reports as failed and slow blocks, so this has
// to come before the progress hook is set.
void ResetResults(Vorn& v) {
  ScanResults& r = v.scan.results;
  r.error_total = 0;
  r.warning_total = 0;
  r.block_failed = false;
  ClearBlockCounters(v);
  ScanRunState& run = v.scan.run;
  run.speed_kb = 0;
  run.speed_lba_mark = 0;
  run.speed_track_mark = 0;
  run.clock_second = 0;
  run.previous_clock_second = 0;
}

// The next sector the scan will verify, from the engine's position.
int64_t CurrentSector(const Vorn& v) {
  const ScanRunState& run = v.scan.run;
  if (v.scan_settings.lba_mode) return run.current_lba;
  // Counts whole tracks, then sectors: with 16 heads and 63 sectors, cylinder 2 head 3 is (2 * 16
  // + 3) * 63 = 2205, the first sector of that track. The int64_t cast keeps the product from
  // overflowing 32 bits.
  return (int64_t{run.current_cylinder} * v.drive.heads + run.current_head) * v.drive.sectors;
}

ProgressPoint PointOf(const Vorn& v, uint64_t started_us, uint64_t now_us) {
  const ScanRecord& r = v.scan.report.record;
  return {.first = r.range_first,
          .last = r.range_last,
          .current = CurrentSector(v),
          .elapsed_us = now_us - started_us,
          .slow = v.scan.results.warning_total,
          .failed = v.scan.results.error_total};
}

std::string ReadyWaitReason(WaitResult ready) {
  if (ready == WaitResult::TimeOut) return "time-out while waiting for drive ready";
  if (ready == WaitResult::UserBreak) return "user break while waiting for drive ready";
  return "error while waiting for drive ready";
}

// One pass, as SCAN runs it without looping: false when it was broken off.
bool RunPass(Vorn& v) {
  NoteScanPass(v);
  // The result is held back until the remap state is reset, so no registers or attempt number from
  // earlier stay behind even when the seek ends the pass.
  const bool sought = SeekBeforePass(v);
  v.scan.remap.remap_registers = {};
  v.scan.remap.remap_attempt = 1;
  if (!sought) return false;
  return v.scan_settings.lba_mode ? RunLbaPass(v) : RunChsPass(v);
}

}  // namespace

std::string ApplyScanSettings(Vorn& v, const HeadlessRequest& r) {
  // A locked drive aborts every block: that says nothing about its surface.
  if ((v.drive.identify[kSecurityWord] & kSecurityLocked) != 0)
    return "the drive is locked by its password: unlock it first (UNLOCK in the console)";
  ScanSettings& s = v.scan_settings;
  // Starts from the defaults, so no setting made earlier on this `v` leaks into the run.
  s = ScanSettings{};
  s.lba_allowed = DriveAllowsLba(v);
  s.lba_mode = s.lba_allowed;
  s.timeout_seconds = r.timeout_seconds;
  s.remap_enabled = r.remap;
  s.read_mode = r.read;
  const int64_t last = LastLba(v);
  const int64_t start = r.start_lba.value_or(0);
  // As in the sector tools, an end beyond the drive is its last sector.
  const int64_t end = std::min(r.end_lba.value_or(last), last);
  // Tested before the empty range, because the end is already cut to `last`: on a drive whose last
  // sector is 999, --start 1000 would otherwise be called an empty range. With --start 500, --end
  // 5000 becomes 999 and is accepted, while --end 400 is refused below.
  if (start > last)
    return "--start " + std::to_string(start) + " is beyond the drive's last sector " +
           std::to_string(last);
  if (end < start)
    return "the range " + std::to_string(start) + " to " + std::to_string(end) + " is empty";
  if (s.lba_mode) {
    s.start_lba = start;
    s.end_lba = end;
  } else {  // a CHS-only drive is scanned by whole cylinders
    s.start_cylinder = CylinderOf(v, start);
    s.end_cylinder = std::min(CylinderOf(v, end), LastCylinder(v));
  }
  return {};
}

HeadlessScan RunHeadlessScan(Vorn& v, StopKeys& keys, ScanProgress& progress,
                             const std::filesystem::path& report_dir) {
  HeadlessScan result;
  ResetResults(v);
  StartScanRecord(v);
  result.record = &v.scan.report.record;
  const uint64_t started = v.m.clock.NowUs();
  // The hook refers to locals of this function and to `progress`, so it must be taken off before
  // the function returns.
  keys.SetPollHook([&] { progress.Update(PointOf(v, started, v.m.clock.NowUs())); });

  ScanEnding ending = ScanEnding::Finished;
  std::string reason;
  // Set before the wait, since the hook can run during it and CurrentSector reads this field in
  // LBA mode.
  v.scan.run.current_lba = v.scan_settings.start_lba;
  const WaitResult ready = WaitReady(v, ScanWaitLimit(v));
  if (ready != WaitResult::Completed) {
    // A time-out counts as an error like other failed waits, which makes the exit status 2; only a
    // break by the user is kept apart.
    ending = ready == WaitResult::UserBreak ? ScanEnding::UserBreak : ScanEnding::Error;
    reason = ReadyWaitReason(ready);
  } else if (!RunPass(v)) {
    ending = ScanEnding::UserBreak;
    reason = "user break";
  }
  keys.SetPollHook(nullptr);
  result.stop_signal = keys.StopSignal();
  // The signal is named only if it really broke the scan off. One that comes after the last block
  // leaves the ending as Finished, though stop_signal still decides the exit status.
  if (result.stop_signal != 0 && ending == ScanEnding::UserBreak)
    reason = "interrupted by " + SignalName(result.stop_signal);
  const ProgressPoint last = PointOf(v, started, v.m.clock.NowUs());
  EndScanRecord(v, ending, reason);
  progress.Finish(last);
  result.report = WriteScanReport(v.scan.report.record, report_dir);
  return result;
}

int ScanExitStatus(const HeadlessScan& scan, FailOn fail_on) {
  // A signal outranks whatever was found up to then: SIGTERM, number 15, gives 143.
  if (scan.stop_signal != 0) return kExitSignalBase + scan.stop_signal;
  const ScanRecord& r = *scan.record;
  if (r.ending == ScanEnding::Error) return kExitTrouble;
  // The first good class that counts against the drive: slow, brown or red; none for Error.
  const int first_bad = fail_on == FailOn::Slow    ? kFirstListedClass
                        : fail_on == FailOn::Brown ? kFirstListedClass + 1
                        : fail_on == FailOn::Red   ? kFirstListedClass + 2
                                                   : kTimeClass;
  // The classes run from fast to slow and then to time-outs and errors, so one threshold covers
  // everything worse. FailOn::Brown starts one past the first listed class and lets slow blocks
  // pass; a single block at or above the threshold is enough for status 1. A scan broken off
  // without a signal is graded on the blocks it reached.
  for (int c = first_bad; c < kReportClassCount; ++c)
    if (r.class_counts[static_cast<size_t>(c)] > 0) return kExitProblem;
  return kExitClean;
}

}  // namespace vorn
