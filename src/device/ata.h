// SPDX-License-Identifier: GPL-2.0-or-later
// The ATA register interface: command opcodes, status, error and device-control bits, the
// device/head forms and the SMART sub-commands. Shared by the commands, the buses and the
// simulated drive.
#pragma once

#include <cstdint>

namespace vorn::ata {

// Command opcodes (the command register).
inline constexpr uint8_t kRecalibrate = 0x10;
inline constexpr uint8_t kReadSectors = 0x20;
inline constexpr uint8_t kReadSectorsNoRetry = 0x21;
inline constexpr uint8_t kReadSectorsExt = 0x24;
inline constexpr uint8_t kReadNativeMaxAddressExt = 0x27;
inline constexpr uint8_t kReadLogExt = 0x2F;
inline constexpr uint8_t kWriteSectors = 0x30;
inline constexpr uint8_t kWriteSectorsNoRetry = 0x31;
inline constexpr uint8_t kWriteSectorsExt = 0x34;
inline constexpr uint8_t kSetMaxAddressExt = 0x37;
inline constexpr uint8_t kWriteVerify = 0x3C;
inline constexpr uint8_t kReadVerifySectors = 0x40;
inline constexpr uint8_t kReadVerifySectorsNoRetry = 0x41;
inline constexpr uint8_t kReadVerifySectorsExt = 0x42;
inline constexpr uint8_t kSeek = 0x70;
inline constexpr uint8_t kInitializeDeviceParameters = 0x91;
inline constexpr uint8_t kIdentifyPacketDevice = 0xA1;
inline constexpr uint8_t kSmart = 0xB0;
inline constexpr uint8_t kStandbyImmediate = 0xE0;
inline constexpr uint8_t kReadBuffer = 0xE4;
inline constexpr uint8_t kCheckPowerMode = 0xE5;
inline constexpr uint8_t kWriteBuffer = 0xE8;
inline constexpr uint8_t kIdentifyDevice = 0xEC;
inline constexpr uint8_t kSetFeatures = 0xEF;
inline constexpr uint8_t kSecuritySetPassword = 0xF1;
inline constexpr uint8_t kSecurityUnlock = 0xF2;
inline constexpr uint8_t kSecurityErasePrepare = 0xF3;
inline constexpr uint8_t kSecurityEraseUnit = 0xF4;
inline constexpr uint8_t kSecurityFreezeLock = 0xF5;
inline constexpr uint8_t kSecurityDisablePassword = 0xF6;
inline constexpr uint8_t kReadNativeMaxAddress = 0xF8;
inline constexpr uint8_t kSetMaxAddress = 0xF9;

// The 48-bit commands VORN issues. Each register of their task file takes two writes, the
// high-order byte (HOB) first; device/head carries no address bits.
constexpr bool IsExtCommand(uint8_t opcode) {
  return opcode == kReadSectorsExt || opcode == kReadNativeMaxAddressExt ||
         opcode == kWriteSectorsExt || opcode == kSetMaxAddressExt ||
         opcode == kReadVerifySectorsExt || opcode == kReadLogExt;
}
// The 48-bit form of a 28-bit command; the EXT forms have no variant without retries.
constexpr uint8_t ExtFormOf(uint8_t opcode) {
  switch (opcode) {
    case kReadSectors:
    case kReadSectorsNoRetry:
      return kReadSectorsExt;
    case kWriteSectors:
    case kWriteSectorsNoRetry:
      return kWriteSectorsExt;
    case kReadVerifySectors:
    case kReadVerifySectorsNoRetry:
      return kReadVerifySectorsExt;
    case kReadNativeMaxAddress:
      return kReadNativeMaxAddressExt;
    case kSetMaxAddress:
      return kSetMaxAddressExt;
    default:
      return opcode;
  }
}

// 0FFFFFFFh, the most 28 bits can say: the sectors the 28-bit commands can name on a drive
// with more (words 60-61 then hold this count, LBA 0 to 0FFFFFFEh), and the highest address
// READ NATIVE MAX ADDRESS and a 28-bit SET MAX ADDRESS can give. A command that reaches LBA
// 0FFFFFFFh or beyond takes the EXT form, whose drives count up to 2^48 - 1 sectors in words
// 100-103, which is also the highest LBA 48 bits can say.
inline constexpr uint64_t kLba28Sectors = 0x0FFFFFFF;
inline constexpr uint64_t kLba48Sectors = (uint64_t{1} << 48) - 1;
// True when `count` sectors from `lba` need the EXT form.
constexpr bool NeedsLba48(uint64_t lba, uint64_t count) {
  return lba + count > kLba28Sectors;
}

// Security commands whose data phase is the password block: never shown or stored in clear.
constexpr bool CarriesPassword(uint8_t opcode) {
  return opcode == kSecuritySetPassword || opcode == kSecurityUnlock ||
         opcode == kSecurityEraseUnit || opcode == kSecurityDisablePassword;
}

// SMART sub-commands (the features register with opcode B0h, cylinder 4Fh/C2h).
inline constexpr uint8_t kSmartReadData = 0xD0;
inline constexpr uint8_t kSmartReadThresholds = 0xD1;
inline constexpr uint8_t kSmartAutosave = 0xD2;
inline constexpr uint8_t kSmartOfflineImmediate = 0xD4;
inline constexpr uint8_t kSmartReadLog = 0xD5;
inline constexpr uint8_t kSmartWriteLog = 0xD6;
inline constexpr uint8_t kSmartEnable = 0xD8;
inline constexpr uint8_t kSmartDisable = 0xD9;
inline constexpr uint8_t kSmartReturnStatus = 0xDA;
inline constexpr uint8_t kSmartCylinderLow = 0x4F;
inline constexpr uint8_t kSmartCylinderHigh = 0xC2;

// Log addresses: the directory, the summary and extended error logs, the self-test logs.
inline constexpr uint8_t kLogDirectory = 0x00;
inline constexpr uint8_t kLogSummaryError = 0x01;
inline constexpr uint8_t kLogExtError = 0x03;
inline constexpr uint8_t kLogSelfTest = 0x06;
inline constexpr uint8_t kLogExtSelfTest = 0x07;

// SET FEATURES sub-commands (the features register with opcode EFh).
inline constexpr uint8_t kFeatureEnableAam = 0x42;
inline constexpr uint8_t kFeatureDisableAam = 0xC2;

// Status register bits.
inline constexpr uint8_t kStatusErr = 0x01;
inline constexpr uint8_t kStatusIdx = 0x02;
inline constexpr uint8_t kStatusCorr = 0x04;
inline constexpr uint8_t kStatusDrq = 0x08;
inline constexpr uint8_t kStatusDsc = 0x10;
inline constexpr uint8_t kStatusDf = 0x20;
inline constexpr uint8_t kStatusDrdy = 0x40;
inline constexpr uint8_t kStatusBsy = 0x80;

// Error register bits (bits 3 and 5 are the obsolete MCR and MC).
inline constexpr uint8_t kErrorAmnf = 0x01;
inline constexpr uint8_t kErrorTk0nf = 0x02;
inline constexpr uint8_t kErrorAbrt = 0x04;
inline constexpr uint8_t kErrorIdnf = 0x10;
inline constexpr uint8_t kErrorUnc = 0x40;
inline constexpr uint8_t kErrorBbk = 0x80;

// Device control register bits. Bit 3 was "heads above 7" on old drives and is written so.
inline constexpr uint8_t kControlNien = 0x02;
inline constexpr uint8_t kControlSrst = 0x04;
inline constexpr uint8_t kControlHeads8 = 0x08;
inline constexpr uint8_t kControlHob = 0x80;  // reads show the high-order bytes (48-bit)

// Device/head register bits.
inline constexpr uint8_t kHeadObsolete = 0xA0;  // bits 7 and 5, set in the legacy forms
inline constexpr uint8_t kHeadLba = 0x40;
inline constexpr uint8_t kHeadSlave = 0x10;

// The device/head forms; `device_bit` is 00h or kHeadSlave. The LBA forms take LBA 27:24 in
// their low nibble from the address, in the 28-bit commands only.
// LBA with the legacy bits: E0h + device bit (the sector tools, SET MAX in LBA form).
constexpr uint8_t LegacyLbaHead(uint8_t device_bit) {
  return static_cast<uint8_t>(kHeadObsolete | kHeadLba | device_bit);
}
// LBA alone: 40h + device bit (the scan, the remapper, the native maximum).
constexpr uint8_t LbaHead(uint8_t device_bit) {
  return static_cast<uint8_t>(kHeadLba | device_bit);
}
// CHS: A0h + device bit + head (0-15).
constexpr uint8_t ChsHead(uint8_t device_bit, uint8_t head) {
  return static_cast<uint8_t>(kHeadObsolete | device_bit | (head & 0x0F));
}
// Select only: A0h + device bit, no address.
constexpr uint8_t SelectHead(uint8_t device_bit) {
  return static_cast<uint8_t>(kHeadObsolete | device_bit);
}

}  // namespace vorn::ata
