// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's run state: engine position and timing, classification results, open logs and
// the remapper's memory. One record in the Vorn context, alive for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/text_window.h"
#include "device/own_file.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "scan/block_class.h"
#include "scan/scan_report.h"

namespace vorn {

struct ScanRunState {
  int64_t current_lba = 0;
  int32_t current_cylinder = 0;
  uint8_t current_head = 0;
  uint16_t block_count = 0;  // 1-256
  // The LBA block's task file: count, address, device/head 40h + device bit and the command.
  // A block that reaches LBA 0FFFFFFFh on a drive with 48-bit commands (block_ext) is verified
  // with READ VERIFY SECTORS EXT: then LBA 31:24, 39:32 and 47:40 are in the high-order bytes
  // and device/head carries no address.
  TaskFile block_address;
  bool block_ext = false;
  bool retry_block = false;
  int32_t poll_count = 0;
  int32_t speed_kb = 0;
  int64_t speed_lba_mark = 0;
  int32_t speed_track_mark = 0;
  uint8_t clock_second = 0;
  uint8_t previous_clock_second = 0;
  WaitResult ready_wait_result = WaitResult::Completed;
};

struct ScanResults {
  int32_t error_total = 0;
  int32_t warning_total = 0;
  std::array<int32_t, kBlockClassCount> block_counters{};
  bool block_failed = false;
  OwnFile scan_log;               // vorn.log, open while log_enabled
  OwnFile drive_log;              // drive.log, open while a pass runs with advanced_log
  std::string drive_log_pending;  // its characters not yet written
  bool drive_log_opened = false;
};

struct RemapState {
  // Sector count, sector number, cylinder low, cylinder high, device/head as read back at the
  // last remap; after a 48-bit block also the high-order sector number and cylinder low and
  // high (LBA 31:24, 39:32, 47:40), else 0.
  TaskFile remap_registers;
  uint8_t remap_attempt = 1;
};

struct ScanState {
  ScanRunState run;
  ScanResults results;
  RemapState remap;
  ScanReportState report;
  TextWindow menu;  // the parameters menu, kept for the whole run
};

}  // namespace vorn
