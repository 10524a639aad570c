// The scan's run state: engine position and timing, classification results, open logs and
// the remapper's memory. One record in the Vorn context, alive for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/text_window.h"
#include "device/own_file.h"
#include "device/waits.h"
#include "scan/block_class.h"
#include "scan/scan_report.h"

namespace vorn {

struct ScanRunState {
  int64_t CurrentLba = 0;
  int32_t CurrentCylinder = 0;
  uint8_t CurrentHead = 0;
  uint16_t BlockCount = 0;  // 1-256
  // Sector number, cylinder low, cylinder high and device/head of the LBA block.
  std::array<uint8_t, 4> BlockAddress{};
  // A block that reaches LBA 0FFFFFFFh on a drive with 48-bit commands is verified with READ
  // VERIFY SECTORS EXT: then also LBA 31:24, 39:32 and 47:40, and no address in device/head.
  bool BlockExt = false;
  std::array<uint8_t, 3> BlockHob{};
  uint8_t DeviceControlValue = 0;
  bool RetryBlock = false;
  int32_t PollCount = 0;
  int32_t SpeedKb = 0;
  int64_t SpeedLbaMark = 0;
  int32_t SpeedTrackMark = 0;
  uint8_t ClockSecond = 0;
  uint8_t PreviousClockSecond = 0;
  WaitResult ReadyWaitResult = WaitResult::Completed;
};

struct ScanResults {
  int32_t ErrorTotal = 0;
  int32_t WarningTotal = 0;
  std::array<int32_t, kBlockClassCount> BlockCounters{};
  bool BlockFailed = false;
  OwnFile scan_log;               // vorn.log, open while LogEnabled
  OwnFile drive_log;              // drive.log, open while a pass runs with AdvancedLog
  std::string drive_log_pending;  // its characters not yet written
  bool drive_log_opened = false;
};

struct RemapState {
  // Sector count, sector number, cylinder low, cylinder high, device/head at the last remap;
  // after a 48-bit block also sector number and cylinder low and high read with the HOB bit
  // (LBA 31:24, 39:32, 47:40), else 0.
  std::array<uint8_t, 8> RemapRegisters{};
  uint8_t RemapAttempt = 1;
};

struct ScanState {
  ScanRunState run;
  ScanResults results;
  RemapState remap;
  ScanReportState report;
  TextWindow menu;  // the parameters menu, kept for the whole run
};

}  // namespace vorn
