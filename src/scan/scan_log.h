// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's two logs: vorn.log, one time-stamped line per event and kept across scans, and
// drive.log, one character per good block of the current pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device/machine.h"

namespace vorn {

struct Vorn;

inline constexpr const char* kScanLogFile = "vorn.log";
inline constexpr const char* kAdvancedLogFile = "drive.log";

// "07.03.2004   9:05:01   ": day, month, year, the hour right-aligned in four characters.
std::string ScanTimeStamp(const Date& date, const TimeOfDay& time);
// "1000 - 1256": the LBA block's first sector and that plus 256.
std::string LbaRangeText(int64_t lba);
// "812/3/1 - 812/3/63": one track.
std::string ChsRangeText(int32_t cylinder, int head, int sectors_per_track);

// A time-stamped line in vorn.log when log_enabled; nothing otherwise.
void ScanLog(Vorn& v, std::string_view text);
void OpenScanLog(Vorn& v);
void CreateAdvancedLog(Vorn& v);
void WriteAdvancedLog(Vorn& v, char block_character);
void FinishScan(Vorn& v);

}  // namespace vorn
