// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's side of its report: the record filled block by block, and the three files
// written after the scan's last line (report/). vorn.cfg's #SCAN_REPORT: 0 writes none, 1 (or
// no key) writes them and says so on the screen only when that fails, 2 also names the HTML
// page in one line after the scan's last one. The default keeps the scan's screen as it was.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/task_file.h"
#include "report/scan_record.h"
#include "scan/block_class.h"

namespace vorn {

struct Vorn;
struct StatusFlags;

inline constexpr const char* kScanReportKey = "#SCAN_REPORT";

struct ScanReportState {
  ScanRecord record;
  bool active = false;   // between BeginScanReport and EndScanReport
  bool name_it = false;  // #SCAN_REPORT=2
  uint16_t classes = 0;  // of the block being classified
};

// The drive, bus and settings as they are when the passes start.
void BeginScanReport(Vorn& v);
void NoteScanPass(Vorn& v);
void NoteBlockClass(Vorn& v, BlockClass c);
// The block just classified, with the status and error its timing loop ended on and its time.
// For a block that ended with ERR the sector the drive named: from the remapper's registers
// when it ran, else read from the drive.
void NoteScannedBlock(Vorn& v, uint64_t time_us, const StatusFlags& timed);
// The remapper's verify of the sector in its registers.
void NoteRemapAttempt(Vorn& v, bool ok);
// Ends the record, writes the report and prints the line that names it (or why it failed).
void EndScanReport(Vorn& v, ScanEnding ending, std::string_view reason);

// The sector from 0 that the address registers a failed command left name (the remapper's
// copy, or read back with the one address reader): LBA28, LBA48 after a 48-bit block, or CHS
// with the block's own head. -1 for a CHS sector number of 0.
int64_t FailingSector(const Vorn& v, const TaskFile& registers);

}  // namespace vorn
