// SPDX-License-Identifier: GPL-2.0-or-later
// The SCAN command's sequence: preparation, the menu, the ready wait, the passes, the end.
#include <string>

#include "console/markup.h"
#include "console/shared_texts.h"
#include "console/text.h"
#include "device/config_file.h"
#include "device/identify.h"
#include "device/indicators.h"
#include "device/own_file.h"
#include "device/sector_command.h"
#include "device/waits.h"
#include "drive/init_standby.h"
#include "scan/classify.h"
#include "scan/scan_command.h"
#include "scan/scan_drive_id.h"
#include "scan/scan_log.h"
#include "scan/scan_menu.h"
#include "scan/scan_pass.h"
#include "scan/scan_readouts.h"
#include "scan/scan_report.h"
#include "vorn.h"

namespace vorn {
namespace {

void ResetRunState(Vorn& v) {
  ScanRunState& run = v.scan.run;
  v.scan.results.error_total = 0;
  v.scan.results.warning_total = 0;
  run.speed_kb = 0;
  run.speed_lba_mark = 0;
  run.speed_track_mark = 0;
  run.clock_second = 0;
  run.previous_clock_second = 0;
}

// A drive other than the last one scanned starts with the whole range. A vo_scan.id that
// cannot be opened (a folder, a FIFO, a link) names no drive, so the drive counts as a
// different one; the user is told why the range starts over each time.
void ResetRangeForNewDrive(Vorn& v) {
  if (const std::error_code refusal = CheckOwnFile(v.File(kScanIdFile))) {
    PrintMarkup(v,
                R"(\12vo_scan.id not used ()" + FileErrorText(refusal) + "): the range is reset.");
    LineBreak(v);
  } else if (IsSameScanDrive(v)) {
    return;
  }
  RememberScanDrive(v);
  for (const char* key : {"#SCAN_ENDCYL", "#SCAN_ENDLBA", "#SCAN_STARTCYL", "#SCAN_STARTLBA"})
    StoreConfigKey(v, key, "0");
}

void ReportReadyWaitFailure(Vorn& v) {
  const WaitResult result = v.scan.run.ready_wait_result;
  if (result == WaitResult::TimeOut) {
    ScanLog(v, "Scan: TimeOut while waiting for drive ready");
    PrintMarkup(v, R"(\12Scan: TimeOut while waiting for drive ready)");
    LineBreak(v);
  } else if (result == WaitResult::UserBreak) {
    ScanLog(v, "Scan: User Break while waiting for drive ready");
    PrintMarkup(v, R"(\12Scan: User Break while waiting for drive ready)");
    LineBreak(v);
  } else {
    const std::string code = IntToText(static_cast<uint8_t>(result));
    ScanLog(v, "Scan: Unknown error: " + code);
    PrintMarkup(v, R"(\12Scan: Unknown error: )" + code);
  }
}

// False when the user broke off the seek.
bool StartPass(Vorn& v) {
  if (v.scan_settings.advanced_log) CreateAdvancedLog(v);
  NoteScanPass(v);
  const bool sought = SeekBeforePass(v);
  v.scan.remap.remap_registers = {};
  v.scan.remap.remap_attempt = 1;
  if (!sought) ReportPassBreak(v);
  return sought;
}

// A range that ends before it starts (a start above the end kept in vorn.cfg, a negative end
// typed at the prompt) holds no block: rather than scanning nothing and reporting it done,
// the scan says so. True when it did.
bool ReportEmptyRange(Vorn& v) {
  const ScanSettings& s = v.scan_settings;
  std::string text;
  if (s.lba_mode && s.end_lba < s.start_lba)
    text = "LBA " + IntToText(s.start_lba) + " to " + IntToText(s.end_lba);
  else if (!s.lba_mode && s.end_cylinder < s.start_cylinder)
    text = "cylinder " + IntToText(s.start_cylinder) + " to " + IntToText(s.end_cylinder);
  else
    return false;
  text = "Nothing to scan: the range " + text + " is empty.";
  ScanLog(v, text);
  PrintMarkup(v, R"(\12)" + text);  // the summary's line break follows
  return true;
}

void AnnounceNextLap(Vorn& v) {
  v.scan.run.current_lba = v.scan_settings.start_lba;
  ScanLog(v, " ");
  ScanLog(v, "Next lap...");
  LineBreak(v);
  PrintMarkup(v, "Next lap...");
  LineBreak(v);
  v.m.speaker.ToneOn(1000);
  v.m.clock.WaitMs(100);
  v.m.speaker.ToneOff();
}

// The passes, looping while asked; false when the user broke one off.
bool RunPasses(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  if (!s.lba_mode || s.start_lba != 0) s.advanced_log = false;
  ScanLog(v, s.advanced_log ? "Making advanced log file." : "Scan without advanced log file.");
  if (!s.lba_mode && !ChsAddressable(v.drive)) {
    PrintMarkup(v, kChsUnaddressable);
    LineBreak(v);
    return false;
  }
  for (;;) {
    if (!StartPass(v)) return false;
    if (!(s.lba_mode ? RunLbaPass(v) : RunChsPass(v))) return false;
    if (!s.loop_passes) return true;
    AnnounceNextLap(v);
  }
}

void Tone(Vorn& v, uint32_t hz, uint16_t ms) {
  v.m.speaker.ToneOn(hz);
  v.m.clock.WaitMs(ms);
  v.m.speaker.ToneOff();
}

}  // namespace

bool StartScan(Vorn& v) {
  ResetRunState(v);
  if (!v.dev.drive_ready) I(v);
  ResetRangeForNewDrive(v);
  PrintMarkup(v, R"(\11Scan...)");
  LineBreak(v);
  if (!RunScanMenu(v)) {
    v.scan_settings.log_enabled = false;
    PrintMarkup(v, R"(\12User break)");
    return false;
  }
  ScanLegend(v);
  ClearBlockCounters(v);
  if (v.scan_settings.log_enabled) OpenScanLog(v);
  RememberScanDrive(v);
  return true;
}

void ScanCommand(Vorn& v) {
  // Without a selected device the register ports are unknown: write to none of them.
  if (!v.dev.selected) {
    PrintMarkup(v, R"(\12No device selected: choose one with PORT first.)");
    LineBreak(v);
    return;
  }
  ScanEnding ending = ScanEnding::Finished;
  std::string reason;
  if (StartScan(v) && !ReportEmptyRange(v)) {
    BeginScanReport(v);
    v.scan.run.current_lba = v.scan_settings.start_lba;
    const WaitResult ready = WaitReady(v, ScanWaitLimit(v));
    v.scan.run.ready_wait_result = ready;
    if (ready != WaitResult::Completed) {
      ReportReadyWaitFailure(v);
      ending = ready == WaitResult::UserBreak ? ScanEnding::UserBreak : ScanEnding::Error;
      reason = ready == WaitResult::TimeOut     ? "time-out while waiting for drive ready"
               : ready == WaitResult::UserBreak ? "user break while waiting for drive ready"
                                                : "error while waiting for drive ready";
    } else {
      ScanLog(v, "Device: " + v.drive.model);
      if (RunPasses(v)) {
        if (v.scan_settings.standby_after_scan) STOP(v);
        PlayEndTune(v);
      } else {
        ending = ScanEnding::UserBreak;
        reason = "user break";
      }
    }
  }
  FinishScan(v);
  EndScanReport(v, ending, reason);
}

void PlayEndTune(Vorn& v) {
  Tone(v, 5000, 70);
  v.m.clock.WaitMs(70);
  Tone(v, 3900, 110);
  v.m.clock.WaitMs(470);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) v.m.clock.WaitMs(70);
    Tone(v, 600, 100);
  }
}

}  // namespace vorn
