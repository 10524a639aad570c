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

// A log that stops taking lines (disk full, medium removed) is closed and the scan goes on
// without it; one message tells the user the log is incomplete.
void StopScanLogAfterWriteFailure(Vorn& v) {
  v.scan.results.scan_log.close();
  v.scan_settings.LogEnabled = false;
  LineBreak(v);
  PrintMarkup(v, R"(\12Cannot write vorn.log: the scan goes on without its log.)");
  LineBreak(v);
}

// drive.log is only a copy aid: when it cannot be made or written, the advanced log is off
// for the rest of the run, and the log and the screen say that it is incomplete.
void StopAdvancedLogAfterFailure(Vorn& v, std::string_view what) {
  ScanResults& r = v.scan.results;
  r.drive_log.close();
  v.scan_settings.AdvancedLog = false;
  const std::string text = std::string(what) + " drive.log: the advanced log is incomplete.";
  ScanLog(v, text);
  LineBreak(v);
  PrintMarkup(v, R"(\12)" + text);
  LineBreak(v);
}

// Characters wait in the stream's buffer; a full disk shows only when they are written out.
void CloseAdvancedLog(Vorn& v) {
  std::ofstream& log = v.scan.results.drive_log;
  if (!log.is_open()) return;
  log.flush();
  if (!log) return StopAdvancedLogAfterFailure(v, "Cannot write");
  log.close();
}

}  // namespace

std::string ScanTimeStamp(const Date& date, const TimeOfDay& time) {
  return TwoDigitText(date.day) + "." + TwoDigitText(date.month) + "." + IntToText(date.year) +
         RightAligned(IntToText(time.hour), 4) + ":" + TwoDigitText(time.minute) + ":" +
         TwoDigitText(time.second) + "   ";
}

std::string LbaRangeText(int32_t lba) {
  return IntToText(lba) + " - " + IntToText(static_cast<int32_t>(int64_t{lba} + 256));
}

std::string ChsRangeText(int32_t cylinder, int head, int sectors_per_track) {
  const std::string track = IntToText(cylinder) + "/" + IntToText(head) + "/";
  return track + "1 - " + track + IntToText(sectors_per_track);
}

void ScanLog(Vorn& v, std::string_view text) {
  if (!v.scan_settings.LogEnabled) return;
  std::ofstream& log = v.scan.results.scan_log;
  if (!log.is_open()) return;
  log << ScanTimeStamp(v.m.clock.Today(), v.m.clock.Time()) << text << kLineBreak;
  log.flush();
  if (!log) StopScanLogAfterWriteFailure(v);
}

void OpenScanLog(Vorn& v) {
  std::ofstream& log = v.scan.results.scan_log;
  log.open(v.File(kScanLogFile), std::ios::binary | std::ios::app);
  if (!log.is_open()) {
    v.scan_settings.LogEnabled = false;
    return;
  }
  log << kLineBreak << kTagLine << kLineBreak;
  ScanLog(v, "Scan Started.");
  if (v.scan_settings.RemapEnabled) ScanLog(v, "REMAPS: ON.");
}

void CreateAdvancedLog(Vorn& v) {
  ScanResults& r = v.scan.results;
  CloseAdvancedLog(v);
  if (!v.scan_settings.AdvancedLog) return;
  r.drive_log.clear();
  r.drive_log.open(v.File(kAdvancedLogFile), std::ios::binary | std::ios::trunc);
  if (!r.drive_log.is_open()) {
    StopAdvancedLogAfterFailure(v, "Cannot create");
    return;
  }
  r.drive_log_opened = true;
}

void WriteAdvancedLog(Vorn& v, char block_character) {
  std::ofstream& log = v.scan.results.drive_log;
  if (!log.is_open()) return;
  log.put(block_character);
  if (!log) StopAdvancedLogAfterFailure(v, "Cannot write");
}

void FinishScan(Vorn& v) {
  const ScanResults& r = v.scan.results;
  if (r.ErrorTotal == 0 && r.WarningTotal == 0)
    ScanLog(v, "No warnings, no errors.");
  else
    ScanLog(v, "Errors: " + IntToText(r.ErrorTotal) + ", Warnings: " + IntToText(r.WarningTotal));
  ScanLog(v, "Done (Scan).");
  if (v.scan_settings.LogEnabled) v.scan.results.scan_log.close();
  if (v.scan.results.drive_log_opened) {
    CloseAdvancedLog(v);
    v.scan.results.drive_log_opened = false;
  }
  // The log may have been turned off after opening; never leave it open past the command.
  if (v.scan.results.scan_log.is_open()) v.scan.results.scan_log.close();
  LineBreak(v);
  PrintMarkup(v, R"(\02Done.)");
  LineBreak(v);
}

}  // namespace vorn
