// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan_log.h"

#include "console/markup.h"
#include "console/shared_texts.h"
#include "console/text.h"
#include "scan/scan_settings.h"
#include "vorn.h"

namespace vorn {
namespace {

// Text files are written with CR LF line ends, like vorn.cfg.
constexpr std::string_view kLineBreak = "\r\n";

// Two short lines in light red: what failed and why, then what it means for the scan.
void ReportLogProblem(Vorn& v, const std::string& problem, std::string_view consequence) {
  if (v.con().WhereX() != 1) LineBreak(v);
  PrintMarkup(v, R"(\12)" + problem);
  LineBreak(v);
  PrintMarkup(v, R"(\12)" + std::string(consequence));
  LineBreak(v);
}

// A log that stops taking lines (disk full, medium removed) is closed and the scan goes on
// without it; the message tells the user the log is incomplete.
void StopScanLogAfterWriteFailure(Vorn& v, std::error_code error) {
  v.scan.results.scan_log = OwnFile();
  v.scan_settings.log_enabled = false;
  ReportLogProblem(v, "Cannot write vorn.log: " + FileErrorText(error) + ".",
                   "The scan goes on without its log.");
}

// drive.log is only a copy aid: when it cannot be made or written, the advanced log is off
// for the rest of the run, and the log and the screen say that it is incomplete, and why.
void StopAdvancedLogAfterFailure(Vorn& v, std::string_view what, std::error_code error) {
  ScanResults& r = v.scan.results;
  r.drive_log = OwnFile();
  r.drive_log_pending.clear();
  v.scan_settings.advanced_log = false;
  const std::string problem = std::string(what) + " drive.log: " + FileErrorText(error) + ".";
  constexpr std::string_view kConsequence = "The advanced log is incomplete.";
  ScanLog(v, problem + " " + std::string(kConsequence));
  ReportLogProblem(v, problem, kConsequence);
}

// Characters are written a sector's worth at a time; a full disk shows when they go out.
constexpr size_t kAdvancedLogChunk = 512;

void WritePendingAdvancedLog(Vorn& v) {
  ScanResults& r = v.scan.results;
  if (!r.drive_log.is_open() || r.drive_log_pending.empty()) return;
  const std::error_code error = r.drive_log.Write(r.drive_log_pending);
  r.drive_log_pending.clear();
  if (error) StopAdvancedLogAfterFailure(v, "Cannot write", error);
}

void CloseAdvancedLog(Vorn& v) {
  ScanResults& r = v.scan.results;
  if (!r.drive_log.is_open()) return;
  WritePendingAdvancedLog(v);
  if (!r.drive_log.is_open()) return;
  if (const std::error_code error = r.drive_log.Close())
    StopAdvancedLogAfterFailure(v, "Cannot write", error);
}

}  // namespace

std::string ScanTimeStamp(const Date& date, const TimeOfDay& time) {
  return TwoDigitText(date.day) + "." + TwoDigitText(date.month) + "." + IntToText(date.year) +
         RightAligned(IntToText(time.hour), 4) + ":" + TwoDigitText(time.minute) + ":" +
         TwoDigitText(time.second) + "   ";
}

std::string LbaRangeText(int64_t lba) {
  return IntToText(lba) + " - " + IntToText(lba + 256);
}

std::string ChsRangeText(int32_t cylinder, int head, int sectors_per_track) {
  const std::string track = IntToText(cylinder) + "/" + IntToText(head) + "/";
  return track + "1 - " + track + IntToText(sectors_per_track);
}

void ScanLog(Vorn& v, std::string_view text) {
  if (!v.scan_settings.log_enabled) return;
  OwnFile& log = v.scan.results.scan_log;
  if (!log.is_open()) return;
  const std::string line = ScanTimeStamp(v.m.clock.Today(), v.m.clock.Time()) + std::string(text) +
                           std::string(kLineBreak);
  if (const std::error_code error = log.Write(line)) StopScanLogAfterWriteFailure(v, error);
}

// vorn.log that cannot be opened turns logging off for the scan without a word, except where
// VORN itself refuses it: a link planted there would make it append wherever it points.
void OpenScanLog(Vorn& v) {
  OpenedFile opened = OpenOwnFileToAppend(v.File(kScanLogFile));
  if (!opened.file.is_open()) {
    v.scan_settings.log_enabled = false;
    if (opened.error == FileRefusal::SymbolicLink)
      ReportLogProblem(v, "Cannot open vorn.log: " + FileErrorText(opened.error) + ".",
                       "The scan goes on without its log.");
    return;
  }
  v.scan.results.scan_log = std::move(opened.file);
  if (const std::error_code error = v.scan.results.scan_log.Write(
          std::string(kLineBreak) + std::string(kTagLine) + std::string(kLineBreak))) {
    StopScanLogAfterWriteFailure(v, error);
    return;
  }
  ScanLog(v, "Scan Started.");
  if (v.scan_settings.remap_enabled) ScanLog(v, "REMAPS: ON.");
}

void CreateAdvancedLog(Vorn& v) {
  ScanResults& r = v.scan.results;
  CloseAdvancedLog(v);
  if (!v.scan_settings.advanced_log) return;
  OpenedFile opened = OpenOwnFileToRewrite(v.File(kAdvancedLogFile));
  if (!opened.file.is_open()) {
    StopAdvancedLogAfterFailure(v, "Cannot create", opened.error);
    return;
  }
  r.drive_log = std::move(opened.file);
  r.drive_log_opened = true;
}

void WriteAdvancedLog(Vorn& v, char block_character) {
  ScanResults& r = v.scan.results;
  if (!r.drive_log.is_open()) return;
  r.drive_log_pending += block_character;
  if (r.drive_log_pending.size() >= kAdvancedLogChunk) WritePendingAdvancedLog(v);
}

void FinishScan(Vorn& v) {
  const ScanResults& r = v.scan.results;
  if (r.error_total == 0 && r.warning_total == 0)
    ScanLog(v, "No warnings, no errors.");
  else
    ScanLog(v, "Errors: " + IntToText(r.error_total) + ", Warnings: " + IntToText(r.warning_total));
  ScanLog(v, "Done (Scan).");
  if (v.scan.results.drive_log_opened) {
    CloseAdvancedLog(v);
    v.scan.results.drive_log_opened = false;
  }
  // The log may have been turned off after opening; never leave it open past the command.
  v.scan.results.scan_log = OwnFile();
  LineBreak(v);
  PrintMarkup(v, R"(\02Done.)");
  LineBreak(v);
}

}  // namespace vorn
