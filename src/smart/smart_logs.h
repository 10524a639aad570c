// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding the SMART logs: the summary error log (address 01h) and the self-test log (06h),
// their extended forms (03h, 07h) and the log directory (00h), pure functions over their
// 512-byte pages, and the texts of their fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "smart/smart_operations.h"

namespace vorn {

// One error: the command that failed (the last of the five command structures) and the
// registers the drive reported.
struct LoggedError {
  uint8_t command = 0, features = 0, count = 0;
  uint8_t error = 0, status = 0, state = 0;
  uint64_t lba = 0;        // 28 bits from the error's address registers, 48 in the extended log
  bool chs = false;        // the device register has no LBA bit: cylinder, head, sector
  uint16_t hours = 0;      // power-on hours when it happened
  uint32_t timestamp = 0;  // milliseconds since that power-on
};

struct ErrorLog {
  uint8_t version = 0;
  uint16_t count = 0;                // every error the drive has counted
  std::vector<LoggedError> entries;  // the newest first, at most five (four a page extended)
};

struct LoggedSelfTest {
  uint8_t subcommand = 0;  // as sent in the sector number register
  uint8_t status = 0;      // byte 363's form: result in bits 4-7, tenths left in bits 0-3
  uint16_t hours = 0;
  uint8_t checkpoint = 0;
  uint64_t failing_lba = 0;  // FFFFFFFFh (FFFFFFFFFFFFh extended): none
};

struct SelfTestLog {
  uint16_t revision = 0;
  std::vector<LoggedSelfTest> entries;  // the newest first, at most 21 (19 a page extended)
};

ErrorLog DecodeErrorLog(const SmartSector& sector);
SelfTestLog DecodeSelfTestLog(const SmartSector& sector);
// The extended logs over all their pages, page 0 first; the header of page 0 holds the index
// of the newest entry, counted from 1 over every page.
ErrorLog DecodeExtErrorLog(std::span<const SmartSector> pages);
SelfTestLog DecodeExtSelfTestLog(std::span<const SmartSector> pages);
// The pages of a log by the directory (log 00h); 0 when the drive keeps none.
uint16_t LogPages(const SmartSector& directory, uint8_t address);

// The failing address: the LBA, or "C/H/S" for a command given in CHS form.
std::string ErrorAddress(const LoggedError& e);
// "READ VERIFY", "WRITE DMA EXT" ... or "CMD 5Ah".
std::string CommandName(uint8_t opcode);
// The error register's bits by their names, "UNC IDNF"; "-" when none is set.
std::string ErrorBitNames(uint8_t error);
// "Short", "Extended (captive)", "Vendor 66" ...
std::string SelfTestName(uint8_t subcommand);
// "Completed", "Failed: read", "In progress" ... from bits 4-7.
std::string SelfTestResult(uint8_t status);

}  // namespace vorn
