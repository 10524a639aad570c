// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/headless_run.h"

#include <chrono>
#include <string>

#include "console/text_console.h"
#include "device/identify.h"
#include "device/own_file.h"
#include "headless/drive_labels.h"
#include "headless/drive_start.h"
#include "headless/exit_status.h"
#include "headless/headless_scan.h"
#include "headless/identify_output.h"
#include "headless/metrics.h"
#include "headless/smart_output.h"
#include "headless/smart_reading.h"
#include "headless/stop_keys.h"
#include "report/report_json.h"
#include "report/report_text.h"
#include "vorn.h"

namespace vorn {
namespace {

// Carries one identify, SMART or scan request from an unopened device to an exit status.
// RunHeadless builds the engine, has StartDrive identify the drive, hands over to the function for
// the mode and writes the metrics last. Those functions share a MetricsInput that they fill as
// they go. It only points at the SMART reading and the scan record, so the metrics text has to be
// made while RunHeadless still holds both `reading` and `v`. Results go to s.out and complaints to
// s.err, which keeps JSON output free of messages.
struct Silence : Speaker {
  void ToneOn(uint32_t) override {}
  void ToneOff() override {}
};

void Complain(const HeadlessSetting& s, const std::string& text) {
  std::fprintf(s.err, "vorn: %s\n", text.c_str());
}

// Flushed at once, so the result is out before the steps that follow it, such as the second SMART
// reading and the metrics file.
void Print(const HeadlessSetting& s, const std::string& text) {
  std::fputs(text.c_str(), s.out);
  std::fflush(s.out);
}

// --device N, else the disk of the first --sgio, else device 1.
uint16_t DeviceNumber(const HeadlessSetting& s, const HeadlessRequest& r) {
  if (r.device) return *r.device;
  // The paths are indexed from 0 and devices numbered from 1: if the first path that is not empty
  // is sgio_paths[2], the result is device 3.
  if (s.bus_info.kind == BusKind::Sgio)
    for (size_t i = 0; i < s.bus_info.sgio_paths.size(); ++i)
      if (!s.bus_info.sgio_paths[i].empty()) return static_cast<uint16_t>(i + 1);
  return kFirstDevice;
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Number(int64_t n) {
  return std::to_string(n);
}

std::string ScanSummary(const DriveLabels& l, const HeadlessScan& scan, int status) {
  const ScanRecord& r = *scan.record;
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.1f s, %.1f MB/s", static_cast<double>(r.duration_us) / 1e6,
                MegabytesPerSecond(r.sectors_scanned, r.duration_us));
  std::string t = "Drive: " + l.model + ", serial " + l.serial + ", " + l.device + "\n";
  t += "Range: sectors " + Number(r.range_first) + " to " + Number(r.range_last) + ", " +
       Number(static_cast<int64_t>(r.sectors_scanned)) + " verified in " + rate + "\n";
  std::string blocks;
  // Classes without blocks are left out, and the separator goes in only once something precedes
  // it; with no blocks at all the line reads "none".
  for (int c = 0; c < kReportClassCount; ++c)
    if (const int64_t n = r.class_counts[static_cast<size_t>(c)]; n > 0)
      blocks += (blocks.empty() ? "" : ", ") +
                std::string(kReportClassNames[static_cast<size_t>(c)]) + " " + Number(n);
  t += "Blocks: " + (blocks.empty() ? std::string("none") : blocks) + "\n";
  if (!r.remaps.empty()) {
    // Counts the repairs that held; the rest of the list is the "not" figure, so 5 entries with 3
    // held give "3 repaired, 2 not".
    int64_t held = 0;
    for (const RemapEntry& m : r.remaps) held += m.held ? 1 : 0;
    t += "Remaps: " + Number(held) + " repaired, " +
         Number(static_cast<int64_t>(r.remaps.size()) - held) + " not\n";
  }
  t += "Ending: " + std::string(EndingName(r.ending)) +
       (r.end_reason.empty() ? "" : " (" + r.end_reason + ")") + "\n";
  if (!scan.report.error) t += "Report: " + scan.report.html.string() + "\n";
  t += "Status: " + Number(status) + "\n";
  return t;
}

int RunIdentify(const HeadlessSetting& s, const HeadlessRequest& r, Vorn& v, MetricsInput& m) {
  IdentifyReport report{
      .labels = m.labels, .device_number = v.dev.number, .words = v.drive.identify};
  // Bit 10 of word 82 says that the drive supports the host protected area. Without it the command
  // is not sent and native_max keeps its -1, which the output shows as null or leaves out.
  if (v.drive.identify[82] & 0x0400) report.native_max = ReadNativeMax(v).address;
  Print(s, r.json ? IdentifyJson(report) : IdentifySummary(report));
  return kExitClean;
}

int RunSmart(const HeadlessSetting& s, const HeadlessRequest& r, Vorn& v, MetricsInput& m,
             SmartReading& reading) {
  reading = ReadSmart(v);
  // Set even when the reading failed: SmartMetrics looks at the error itself and then writes
  // nothing.
  m.smart = &reading;
  Print(s, r.json ? SmartJson(m.labels, reading) : SmartSummary(m.labels, reading));
  if (!reading.error.empty()) Complain(s, m.labels.device + ": " + reading.error);
  return SmartExitStatus(reading);
}

int RunScan(const HeadlessSetting& s, const HeadlessRequest& r, Vorn& v, StopKeys& keys,
            MetricsInput& m, SmartReading& reading) {
  // On refusal m.scan stays null, so a requested metrics file still gets the drive's own figures
  // but no scan families.
  if (const std::string error = ApplyScanSettings(v, r); !error.empty()) {
    Complain(s, error);
    return kExitTrouble;
  }
  ScanProgress progress(s.err, s.err_is_terminal);
  const std::filesystem::path folder =
      r.report_dir ? std::filesystem::path(*r.report_dir) : v.File(kReportFolder);
  const HeadlessScan scan = RunHeadlessScan(v, keys, progress, folder);
  // Taken from the scan alone; a report that cannot be written is complained about and leaves this
  // status as it is.
  const int status = ScanExitStatus(scan, r.fail_on);
  if (scan.report.error)
    Complain(s, "cannot write the scan report into " + folder.string() + ": " +
                    FileErrorText(scan.report.error));
  Print(s, r.json ? ScanReportJson(*scan.record) : ScanSummary(m.labels, scan, status));
  m.scan = scan.record;
  // Recorded here, before a failed metrics write can change the status that RunHeadless returns.
  m.exit_status = status;
  // The drive's own counts beside the scan's, unless the run is being stopped.
  if (r.metrics_file && scan.stop_signal == 0) {
    reading = ReadSmart(v);
    m.smart = &reading;
  }
  return status;
}

}  // namespace

int RunHeadless(const HeadlessSetting& s, const HeadlessRequest& r) {
  // The console, keys, speaker and machine are declared before `v`, so they are destroyed after
  // it.
  TextConsole console;  // the screen the console's routines draw on; never shown
  StopKeys keys(s.stop);
  Silence speaker;
  Machine machine{s.bus, s.clock, keys, speaker, console};
  Vorn v(machine, s.dir);
  v.bus_info = s.bus_info;
  v.reserved = s.reserved;

  // Refused before the run rather than after it: the metrics replace their file whole.
  if (r.metrics_file && s.reserved.Holds(*r.metrics_file)) {
    Complain(s, "--metrics " + *r.metrics_file + " is one of the bench's own files");
    return kExitTrouble;
  }
  const uint16_t number = DeviceNumber(s, r);
  // Only a scan asks for the drive to be initialised; identify and SMART runs just identify it.
  if (const std::string error = StartDrive(v, number, r.mode == HeadlessMode::Scan);
      !error.empty()) {
    Complain(s, DevicePath(s.bus_info, number) + " (" + error + ")");
    // A signal that arrives during the start outranks the start's own error: SIGINT, number 2,
    // gives 130 instead of 2.
    return keys.StopSignal() ? kExitSignalBase + keys.StopSignal() : kExitTrouble;
  }
  // The labels and the capacity come from the identify data, so this has to follow a successful
  // StartDrive.
  MetricsInput m{.labels = LabelsOf(v, s.bus_info), .capacity_sectors = LbaCapacity(v.drive)};
  SmartReading reading;
  int status = kExitTrouble;
  switch (r.mode) {
    case HeadlessMode::Identify:
      status = RunIdentify(s, r, v, m);
      break;
    case HeadlessMode::Smart:
      status = RunSmart(s, r, v, m, reading);
      break;
    case HeadlessMode::Scan:
      status = RunScan(s, r, v, keys, m, reading);
      break;
    case HeadlessMode::None:
      break;
  }
  if (r.metrics_file) {
    m.end_time_s = NowSeconds();
    if (const std::error_code e = WriteMetricsFile(*r.metrics_file, MetricsText(m))) {
      Complain(s, "cannot write the metrics to " + *r.metrics_file + ": " + FileErrorText(e));
      // Only a clean status is replaced. A 1 for a bad drive or a 130 for an interrupted run tells
      // the caller more than the failed write does.
      if (status == kExitClean) status = kExitTrouble;
    }
  }
  return status;
}

}  // namespace vorn
