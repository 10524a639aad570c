// SPDX-License-Identifier: GPL-2.0-or-later
// One pass over the range: the per-block task files, the timing loop and the position read-out.
#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string>

#include "console/key_codes.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/text_console.h"
#include "device/ata.h"
#include "device/indicators.h"
#include "device/sector_address.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "scan/classify.h"
#include "scan/read_block.h"
#include "scan/read_on.h"
#include "scan/remap.h"
#include "scan/scan_log.h"
#include "scan/scan_pass.h"
#include "scan/scan_readouts.h"
#include "scan/scan_report.h"
#include "scan/scan_settings.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint32_t kPollIntervalUs = 500;

// A number right-aligned in its field. Numbers longer than their field (a cylinder above
// 99999, an LBA beyond ten digits) keep the field's right end and reach into the blanks
// before it. Drawn once a block, where a digit or two change: formatted in place, and only
// the cells that change are written.
void PutNumberField(Vorn& v, int column, int row, uint8_t attr, int64_t value, int width) {
  std::array<char, 24> digits;  // NOLINT(cppcoreguidelines-pro-type-member-init): to_chars fills it
  const int length = static_cast<int>(
      std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr - digits.data());
  const int cells = std::max(length, width);
  const int start = std::max(column + width - cells, 1);
  const int end = std::min(column + width - 1, TextConsole::kColumns);
  TextConsole& screen = v.con();
  const Cell* shown = &screen.Cells()[TextConsole::Index(start, row)];
  int digit = length - (column + width - start);  // counted from the left of the number
  for (int x = start; x <= end; ++x, ++shown, ++digit) {
    const Cell cell{static_cast<uint8_t>(digit < 0 ? ' ' : digits[size_t(digit)]), attr};
    if (*shown != cell) screen.PutCell(x, row, cell);
  }
}

void ShowLbaPosition(Vorn& v) {
  ScanRunState& run = v.scan.run;
  run.current_cylinder = CylinderOf(v, run.current_lba);
  PutNumberField(v, 44, 2, 0x0F, run.current_lba, 10);
  PutNumberField(v, 73, 2, 0x0B, run.current_cylinder, 5);
}

void ShowChsPosition(Vorn& v) {
  const ScanRunState& run = v.scan.run;
  PutTextAttr(v, 66, 2, 0x0B, RightAligned(IntToText(run.current_head), 2));
  PutFieldAttr(v, 73, 2, 0x0B, IntToText(run.current_cylinder), 5);
}

void IssueLbaBlock(Vorn& v) {
  const ScanRunState& run = v.scan.run;
  using Order = std::span<const TaskRegister>;
  WriteRegisters(v, run.block_address,
                 run.block_ext ? Order(order::kLbaSectorExt) : Order(order::kLbaSector));
}

void IssueTrack(Vorn& v) {
  const ScanRunState& run = v.scan.run;
  const ChsAddress track{.cylinder = static_cast<uint32_t>(run.current_cylinder),
                         .head = run.current_head,
                         .sector = 0x01};
  const SectorTask t =
      ChsSectorTask(v.dev.device_bit, track, v.drive.sectors, ScanBlockCommand(v.scan_settings));
  WriteRegisters(v, t.tf, t.order);
}

// Times the block just issued and classifies it; the remapper may ask for the same block again.
// False when the user broke off the wait after a time error.
bool TimeAndClassify(Vorn& v) {
  ScanRunState& run = v.scan.run;
  UpdateSpeed(v);
  const uint64_t started = v.m.clock.NowUs();
  const uint64_t readings = v.m.clock.Readings();
  const bool read_mode = v.scan_settings.read_mode;
  const StatusFlags block_end = read_mode ? TimeReadBlock(v) : TimeBlock(v);
  // A verify block ends with its command. Where the bus read the clock as it ended (SG_IO's
  // reply), that reading times it: a reading is a system call where the clock is emulated.
  // The read scan drains its data after.
  const bool bus_timed = !read_mode && v.m.bus.ReadsClockAtCommandEnd(v.dev.status);
  const uint64_t took = (bus_timed ? v.m.clock.RecentUs(readings) : v.m.clock.NowUs()) - started;
  run.retry_block = false;
  ClassifyBlock(v, block_end);
  if (v.scan.remap.remap_attempt > kMaxRemapAttempts) {
    v.scan.remap.remap_attempt = 1;
    run.retry_block = false;  // given up: the rest of the block stays unverified this pass
  }
  NoteScannedBlock(v, took, block_end);
  // A drive still busy after the time-out ignores the next task file, and that block would be
  // classified by the tail of this one without being verified. Let the drive finish first;
  // the wait is bounded by the same time-out and Esc breaks it.
  if (v.flags.busy && WaitNotBusy(v, ScanWaitLimit(v)) == WaitResult::UserBreak) return false;
  return ReadOnInFailedBlock(v);
}

// The verify scan's line stays as it always was; the read scan names itself.
std::string ModeSuffix(const ScanSettings& s) {
  return s.read_mode ? " (read)" : "";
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
  if (v.scan_settings.lba_mode)
    ReportUserBreak(v, "User Break (Scan) at " + IntToText(v.scan.run.current_lba));
  else
    ReportUserBreak(v, "User Break (Scan).");
}

void ComputeLbaBlock(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const int64_t end = v.scan_settings.end_lba;
  run.block_count = 255;
  if (run.current_lba + 255 >= end)
    run.block_count = static_cast<uint16_t>(end - run.current_lba + 1);
  const SectorTask t = BuildSectorTask(
      v.drive, {.lba_mode = true, .device_bit = v.dev.device_bit, .legacy_bits = false},
      run.current_lba, run.block_count, ScanBlockCommand(v.scan_settings));
  run.block_address = t.tf;
  run.block_ext = t.form == AddressForm::Lba48;
}

StatusFlags TimeBlock(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const int32_t limit = ScanBlockLimit(v);
  run.poll_count = 0;
  StatusFlags f;
  do {
    ++run.poll_count;
    f = RefreshIndicatorsNoSelect(v);
    // Returns as soon as the bus knows BSY has cleared, so the count is that of 500 us polling
    // without the idle rest of the last interval.
    if (f.busy) v.m.WaitWhileBusy(v.dev.status, kPollIntervalUs);
  } while (f.busy && run.poll_count <= limit);
  return f;
}

bool RunLbaPass(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const ScanSettings& s = v.scan_settings;
  ScanLog(v, "LBA scan from " + IntToText(s.start_lba) + ModeSuffix(s));
  while (run.current_lba <= s.end_lba) {
    ComputeLbaBlock(v);
    IssueLbaBlock(v);
    ShowLbaPosition(v);
    const bool broken = !TimeAndClassify(v);
    if (!run.retry_block) run.current_lba += run.block_count;
    if (broken || ScanEscPolled(v)) {
      ReportPassBreak(v);
      return false;
    }
  }
  run.current_lba = s.end_lba;
  ShowLbaPosition(v);
  ShowProgress(v);
  return true;
}

bool RunChsPass(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const ScanSettings& s = v.scan_settings;
  ScanLog(v, s.read_mode ? "CHS scan (read)." : "CHS scan.");
  for (int32_t cylinder = s.start_cylinder; cylinder <= s.end_cylinder; ++cylinder) {
    run.current_cylinder = cylinder;
    for (int head = 0; head < v.drive.heads; ++head) {
      run.current_head = static_cast<uint8_t>(head);
      bool broken = false;
      do {
        IssueTrack(v);
        ShowChsPosition(v);
        broken = !TimeAndClassify(v);
      } while (run.retry_block && !broken);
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
