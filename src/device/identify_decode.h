// SPDX-License-Identifier: GPL-2.0-or-later
// IDENTIFY DEVICE data decoded into the fields the system shows; pure, no device access.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vorn {

inline constexpr size_t kIdentifyWords = 256;

struct IdentifyFields {
  std::string model;     // words 27-46, trailing blanks removed
  std::string serial;    // words 10-19 from the first whose high byte is not a blank
  std::string firmware;  // words 23-26, trailing blanks removed
  uint16_t cylinders = 0, heads = 0, sectors = 0;  // words 1, 3, 6
  int32_t lba_capacity = 0;                        // words 60-61
  int64_t lba48_capacity = 0;                      // words 100-103 when word 83 bit 10 is set
  bool lba = false, dma = false, word88_valid = false;
  int udma_highest = -1, mwdma_highest = -1;  // -1: no mode supported
  bool smart = false, security = false, hpa = false;
  bool microcode = false, aam = false, lba48 = false;
  bool smart_error_log = false, smart_self_test = false, smart_enabled = false;
  bool error_log_enabled = false, self_test_enabled = false;
  uint8_t aam_current = 0, aam_recommended = 0;
  bool security_enabled = false, security_maximum = false;
  // Word 128 bits 2-4: locked, frozen, the unlock attempt count expired.
  bool security_locked = false, security_frozen = false, security_count_expired = false;
};

// The characters of a run of words, the high byte of each word first.
std::string IdentifyText(std::span<const uint16_t> words);
IdentifyFields DecodeIdentify(std::span<const uint16_t, kIdentifyWords> words);

// The sectors the drive addresses by LBA: words 100-103 when the drive has 48-bit addressing
// and they hold more than words 60-61, else words 60-61.
int64_t LbaCapacity(const IdentifyFields& f);
// Cylinders as the system counts them: from the LBA capacity when there is one (at most the
// largest signed 32-bit number, which no drive's geometry comes near).
int32_t DriveCylinders(const IdentifyFields& f);
// Megabytes of 1024 x 1024 bytes, from the LBA capacity or else from the geometry.
int64_t DriveSizeMb(int64_t lba_capacity, int32_t cylinders, uint16_t heads, uint16_t sectors);

}  // namespace vorn
