// SPDX-License-Identifier: GPL-2.0-or-later
// The results of a headless run in Prometheus' text exposition format, for node_exporter's
// textfile collector: one file per drive, replaced whole after each run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "headless/drive_labels.h"
#include "headless/smart_reading.h"
#include "report/scan_record.h"

namespace vorn {

struct MetricsInput {
  DriveLabels labels;
  int64_t capacity_sectors = 0;
  const ScanRecord* scan = nullptr;     // when the run scanned
  int exit_status = 0;                  // the run's
  const SmartReading* smart = nullptr;  // when SMART was read
  int64_t end_time_s = 0;               // seconds since 1970, when the run ended
};

// A label value with backslash, double quote and line break escaped as the format wants.
std::string EscapeLabelValue(std::string_view value);
std::string MetricsText(const MetricsInput& in);
// Written as FILE.tmp beside it and renamed over FILE, so the collector never reads half a
// file; a link at FILE is refused.
std::error_code WriteMetricsFile(const std::filesystem::path& file, std::string_view text);

}  // namespace vorn
