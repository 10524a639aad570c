// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a scan's report: NAME.json, NAME.map and NAME.html in one folder, NAME from the
// drive's model, serial and the scan's start time.
//
//   const ReportWritten w = WriteScanReport(record, dir / kReportFolder);
//   if (w.error) ... FileErrorText(w.error) ... else ... w.html ...
//
// The folder is created when missing (mode 0700) and used only when it is a folder of its own
// name, never through a symbolic link; the files get mode 0600. Each is written as a temporary
// file beside its name, flushed, and renamed onto a name that is not taken yet, the HTML page
// last, so a crash leaves whole files or none and no earlier report is replaced.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "report/scan_record.h"

namespace vorn {

inline constexpr const char* kReportFolder = "vorn-reports";

struct ReportWritten {
  std::error_code error;  // empty when all three files were written
  std::string name;       // NAME, without folder or extension
  std::filesystem::path html;
};

ReportWritten WriteScanReport(const ScanRecord& r, const std::filesystem::path& folder);
// "VORN_SIM-40_VS40-000001_20261225T151230Z": letters, digits, '.', '-' and '_' only, so that
// whatever a drive names itself the name stays one file in the folder.
std::string ReportBaseName(const ScanRecord& r);

}  // namespace vorn
