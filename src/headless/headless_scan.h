// SPDX-License-Identifier: GPL-2.0-or-later
// The scan of a headless run: the settings from the request, the same engine as SCAN over a
// screen nobody sees, the report written where asked.
#pragma once

#include <filesystem>
#include <string>

#include "headless/headless_request.h"
#include "headless/scan_progress.h"
#include "report/report_files.h"
#include "report/scan_record.h"

namespace vorn {

struct Vorn;
class StopKeys;

// Empty when the request's range and settings fit the identified drive; else why not.
std::string ApplyScanSettings(Vorn& v, const HeadlessRequest& r);

struct HeadlessScan {
  const ScanRecord* record = nullptr;  // the run's, in v.scan.report
  int stop_signal = 0;                 // the signal that broke it off, 0: none
  ReportWritten report;
};

// Runs the scan on the identified drive after ApplyScanSettings and writes its report into
// `report_dir`.
HeadlessScan RunHeadlessScan(Vorn& v, StopKeys& keys, ScanProgress& progress,
                             const std::filesystem::path& report_dir);

// The exit status a finished, broken-off or failed scan gives (see exit_status.h).
int ScanExitStatus(const HeadlessScan& scan, FailOn fail_on);

}  // namespace vorn
