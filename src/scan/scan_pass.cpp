// One pass over the range: the per-block task files, the timing loop and the position read-out.
#include <string>

#include "console/key_codes.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "console/screen.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/indicators.h"
#include "device/sector_command.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "scan/classify.h"
#include "scan/remap.h"
#include "scan/scan_engine.h"
#include "scan/scan_log.h"
#include "scan/scan_report.h"
#include "scan/scan_settings.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint32_t kPollIntervalUs = 500;

// Numbers longer than their field (a cylinder above 99999, an LBA beyond ten digits) keep
// the field's right end and reach into the blanks before it.
void ShowLbaPosition(Vorn& v) {
  ScanRunState& run = v.scan.run;
  run.CurrentCylinder = CylinderOf(v, run.CurrentLba);
  PutFieldAttr(v, 44, 2, 0x0F, IntToText(run.CurrentLba), 10);
  PutFieldAttr(v, 73, 2, 0x0B, IntToText(run.CurrentCylinder), 5);
}

void ShowChsPosition(Vorn& v) {
  const ScanRunState& run = v.scan.run;
  PutTextAttr(v, 66, 2, 0x0B, RightAligned(IntToText(run.CurrentHead), 2));
  PutFieldAttr(v, 73, 2, 0x0B, IntToText(run.CurrentCylinder), 5);
}

void IssueLbaBlock(Vorn& v) {
  const ScanRunState& run = v.scan.run;
  const auto& a = run.BlockAddress;
  TaskFile tf{.count = static_cast<uint8_t>(run.BlockCount & 0xFF),  // 256 goes as 0
              .sector = a[0],
              .cyl_low = a[1],
              .cyl_high = a[2],
              .head = a[3],
              .command = ata::kReadVerifySectorsNoRetry};
  if (!run.BlockExt) return WriteRegisters(v, tf, order::kLbaSector);
  // 256 sectors go as 01h 00h: a count of 0 would be 65536 sectors.
  SetCount48(tf, run.BlockCount);
  tf.sector_hob = run.BlockHob[0];
  tf.cyl_low_hob = run.BlockHob[1];
  tf.cyl_high_hob = run.BlockHob[2];
  tf.command = ata::kReadVerifySectorsExt;
  WriteRegisters(v, tf, order::kLbaSectorExt);
}

void IssueTrack(Vorn& v) {
  const ScanRunState& run = v.scan.run;
  WriteRegisters(
      v,
      {.count = static_cast<uint8_t>(v.drive.sectors),
       .sector = 0x01,
       .cyl_low = static_cast<uint8_t>(run.CurrentCylinder & 0xFF),
       .cyl_high = static_cast<uint8_t>((run.CurrentCylinder >> 8) & 0xFF),
       .head = static_cast<uint8_t>(ata::kHeadObsolete + run.CurrentHead + v.dev.device_bit),
       .control = run.DeviceControlValue,
       .command = ata::kReadVerifySectorsNoRetry},
      order::kChsSector);
}

// Times the block just issued and classifies it; the remapper may ask for the same block again.
// False when the user broke off the wait after a time error.
bool TimeAndClassify(Vorn& v) {
  ScanRunState& run = v.scan.run;
  UpdateSpeed(v);
  const uint64_t started = v.m.clock.NowUs();
  TimeBlock(v);
  const uint64_t took = v.m.clock.NowUs() - started;
  const StatusFlags timed = v.flags;  // the remapper changes them
  run.RetryBlock = false;
  ClassifyBlock(v);
  if (v.scan.remap.RemapAttempt > kMaxRemapAttempts) {
    v.scan.remap.RemapAttempt = 1;
    run.RetryBlock = false;  // given up: the rest of the block stays unverified this pass
  }
  NoteScannedBlock(v, took, timed);
  // A drive still busy after the time-out ignores the next task file, and that block would be
  // classified by the tail of this one without being verified. Let the drive finish first;
  // the wait is bounded by the same time-out and Esc breaks it.
  if (!v.flags.busy) return true;
  return WaitNotBusy(v, ScanWaitLimit(v)) != WaitResult::UserBreak;
}

bool ScanEscPolled(Vorn& v) {
  PollKey(v);
  return v.last_key == kKeyEsc;
}

void ReportUserBreak(Vorn& v, std::string_view log_line) {
  ScanLog(v, log_line);
  LineBreak(v);
  PrintMarkup(v, R"(\12User break)");
}

}  // namespace

bool SeekBeforePass(Vorn& v) {
  WriteRegisters(v, {.sector = 0x01, .head = v.dev.device_bit, .command = ata::kSeek},
                 order::kFull);
  // The results do not stop the pass, but an Esc these waits took from the keyboard does:
  // it would be lost otherwise, and a looping scan could not be stopped during the beep.
  const int32_t limit = ScanWaitLimit(v);
  bool broken = WaitSeekComplete(v, limit) == WaitResult::UserBreak;
  broken = WaitReady(v, limit) == WaitResult::UserBreak || broken;
  broken = WaitNotBusy(v, limit) == WaitResult::UserBreak || broken;
  return !broken;
}

void ReportPassBreak(Vorn& v) {
  if (v.scan_settings.LbaMode)
    ReportUserBreak(v, "User Break (Scan) at " + IntToText(v.scan.run.CurrentLba));
  else
    ReportUserBreak(v, "User Break (Scan).");
}

void ComputeLbaBlock(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const int64_t end = v.scan_settings.EndLba;
  run.BlockCount = 255;
  if (run.CurrentLba + 255 >= end) run.BlockCount = static_cast<uint16_t>(end - run.CurrentLba + 1);
  const auto lba = static_cast<uint64_t>(run.CurrentLba);
  run.BlockExt = UsesExtForm(v.drive, run.CurrentLba, run.BlockCount);
  // The EXT form carries LBA 27:24 in the high-order sector number, not in device/head.
  const uint64_t nibble = run.BlockExt ? 0 : (lba >> 24) & 0x0F;
  run.BlockAddress = {static_cast<uint8_t>(lba & 0xFF), static_cast<uint8_t>((lba >> 8) & 0xFF),
                      static_cast<uint8_t>((lba >> 16) & 0xFF),
                      static_cast<uint8_t>(0x40 + v.dev.device_bit + nibble)};
  run.BlockHob = {};
  if (run.BlockExt)
    run.BlockHob = {static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 32),
                    static_cast<uint8_t>(lba >> 40)};
}

void TimeBlock(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const int32_t limit = ScanBlockLimit(v);
  run.PollCount = 0;
  do {
    ++run.PollCount;
    RefreshIndicatorsNoSelect(v);
    // Returns as soon as the bus knows BSY has cleared, so the count is that of 500 us polling
    // without the idle rest of the last interval.
    if (v.flags.busy) v.m.WaitWhileBusy(v.dev.status, kPollIntervalUs);
  } while (v.flags.busy && run.PollCount <= limit);
}

bool RunLbaPass(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const ScanSettings& s = v.scan_settings;
  ScanLog(v, "LBA scan from " + IntToText(s.StartLba));
  while (run.CurrentLba <= s.EndLba) {
    ComputeLbaBlock(v);
    IssueLbaBlock(v);
    ShowLbaPosition(v);
    const bool broken = !TimeAndClassify(v);
    if (!run.RetryBlock) run.CurrentLba += run.BlockCount;
    if (broken || ScanEscPolled(v)) {
      ReportPassBreak(v);
      return false;
    }
  }
  run.CurrentLba = s.EndLba;
  ShowLbaPosition(v);
  ShowProgress(v);
  return true;
}

bool RunChsPass(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const ScanSettings& s = v.scan_settings;
  ScanLog(v, "CHS scan.");
  for (int32_t cylinder = s.StartCylinder; cylinder <= s.EndCylinder; ++cylinder) {
    run.CurrentCylinder = cylinder;
    for (int head = 0; head < v.drive.heads; ++head) {
      run.CurrentHead = static_cast<uint8_t>(head);
      run.DeviceControlValue = head > 7 ? ata::kControlHeads8 : 0x00;
      bool broken = false;
      do {
        IssueTrack(v);
        ShowChsPosition(v);
        broken = !TimeAndClassify(v);
      } while (run.RetryBlock && !broken);
      if (broken || ScanEscPolled(v)) {
        ReportPassBreak(v);
        return false;
      }
    }
  }
  ShowProgress(v);
  return true;
}

}  // namespace vorn
