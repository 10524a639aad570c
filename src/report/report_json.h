// SPDX-License-Identifier: GPL-2.0-or-later
// The scan report as JSON ("format": "vorn-scan-report", "version": 1); its schema is
// data/vorn-scan-report.schema.json.
#pragma once

#include <string>

#include "report/scan_record.h"

namespace vorn {

inline constexpr int kReportFormatVersion = 1;

std::string ScanReportJson(const ScanRecord& r);
// MB (10^6 bytes) per second for sectors read in a time; 0 for no time.
double MegabytesPerSecond(uint64_t sectors, uint64_t time_us);

}  // namespace vorn
