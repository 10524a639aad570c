// SPDX-License-Identifier: GPL-2.0-or-later
// Text pieces the report's three files share: times, escaping, the bus's and ending's names.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/scan_record.h"

namespace vorn {

// "2026-12-25T15:12:30Z" (UTC, whole seconds).
std::string IsoUtcTime(std::chrono::system_clock::time_point t);
// "20261225T151230Z", for file names.
std::string CompactUtcTime(std::chrono::system_clock::time_point t);
// A JSON string literal, quotes included. Bytes outside printable ASCII (a drive's text may
// hold any) become \u00XX, so that the document is valid UTF-8 whatever the drive says.
std::string JsonString(std::string_view text);
// Text for HTML content and attribute values.
std::string HtmlEscape(std::string_view text);
std::string HexByte(uint8_t value);  // "51"

std::string_view BusKindName(BusKind kind);      // "bench", "ports", "sgio"
std::string_view EndingName(ScanEnding ending);  // "finished", "user_break", "error"
// "bench (built-in)", "SG_IO /dev/sda", "ports, channel 0 master (1F0h)".
std::string BusText(const ReportBus& bus);
// The class names of a block, "unc+bbk".
std::string ClassesText(uint16_t classes);

}  // namespace vorn
