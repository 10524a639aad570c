// SPDX-License-Identifier: GPL-2.0-or-later
// The SMART feature set's commands: opcode B0h with a sub-command in the features register
// and the signature 4Fh/C2h in the cylinder registers. Each operation writes its task file,
// waits for the drive and returns what the drive said; it never prints. The wait before the
// command, the questions and the display belong to the SMART command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/waits.h"

namespace vorn {

struct Vorn;

enum class SmartResult : uint8_t {
  Done = 0,
  TimeOut = 1,     // the drive did not become ready before the command
  UserBreak = 2,   // Esc during that wait, or the user cancelled
  Aborted = 3,     // the command ended with ERR and ABRT
  NoDevice = 252,  // the status read FFh: an empty channel, nothing answered
  HelpFileMissing = 253,
  HelpShown = 254,  // help handled: no result line
  OtherEnd = 255,   // any other end state
};

struct SmartReply {
  SmartResult result = SmartResult::OtherEnd;
  uint8_t status = 0, error = 0;  // as the drive left them
};

// A sector of SMART READ DATA or SMART READ THRESHOLDS; byte 2k is the low byte of word k.
using SmartSector = std::array<uint8_t, 512>;

struct SmartSectorReply {
  SmartReply reply;
  SmartSector sector{};
  size_t words = 0;  // words the drive delivered; the rest of the sector is zero
};

// The result of an operation whose wait before the command did not complete (TimeOut or
// UserBreak keep their numbers).
SmartResult ResultOfWait(WaitResult wait);

// SMART DISABLE / ENABLE OPERATIONS and ATTRIBUTE AUTOSAVE: Done when the drive is ready
// without ERR after the command, Aborted on ERR with ABRT, OtherEnd otherwise.
SmartReply SmartDisable(Vorn& v);
SmartReply SmartEnable(Vorn& v);
SmartReply SmartAutosave(Vorn& v, bool enable);
// EXECUTE OFF-LINE IMMEDIATE with `subcommand` in the sector number register: Aborted on ERR
// with ABRT, Done otherwise, also for a captive test that still holds BSY after the wait.
SmartReply SmartOfflineImmediate(Vorn& v, uint8_t subcommand);
// READ DATA (D0h) and READ THRESHOLDS (D1h) with their one-sector transfer: Aborted on ERR
// with ABRT, Done otherwise; a sector that never comes reads as zeros.
SmartSectorReply SmartReadData(Vorn& v);
SmartSectorReply SmartReadThresholds(Vorn& v);
// READ LOG (D5h): one sector of the log at `address` (01h the summary error log, 06h the
// self-test log); as READ DATA.
SmartSectorReply SmartReadLog(Vorn& v, uint8_t address);
// READ LOG EXT (2Fh): one page of a general purpose log.
SmartSectorReply ReadLogExt(Vorn& v, uint8_t address, uint16_t page);

// RETURN STATUS (DAh): the drive's verdict in the cylinder registers, 4Fh/C2h when no
// threshold is exceeded and F4h/2Ch when one is (through SG_IO they come back with the
// pass-through's check condition).
enum class SmartHealth : uint8_t { Passed, ThresholdExceeded, Unknown };
struct SmartStatusReply {
  SmartReply reply;
  SmartHealth health = SmartHealth::Unknown;
  uint8_t cyl_low = 0, cyl_high = 0;
};
SmartStatusReply SmartReturnStatus(Vorn& v);
SmartHealth HealthOf(uint8_t cyl_low, uint8_t cyl_high);
// The data transfer: while the drive offers data, one word at a time with a refresh after
// each; returns the words read and the status the drive showed last.
struct SmartTransfer {
  size_t words = 0;
  StatusFlags last;
};
SmartTransfer ReadSmartSector(Vorn& v, SmartSector& sector);

}  // namespace vorn
