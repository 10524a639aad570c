// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding the SMART data sector: pure functions over its 512 bytes, kept apart from the
// printing so that real drives' sectors can be checked against independent decodings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "smart/smart_operations.h"

namespace vorn {

struct SmartDataFields {
  uint8_t offline_status = 0;         // byte 362, bit 7: automatic collection on
  uint8_t self_test_status = 0;       // byte 363: bits 4-7 status, bits 0-3 tenths of work left
  uint16_t offline_seconds = 0;       // bytes 364-365
  uint8_t offline_capability = 0;     // byte 367
  uint8_t error_logging = 0;          // byte 370
  uint8_t short_test_minutes = 0;     // byte 372
  uint8_t extended_test_minutes = 0;  // byte 373
  uint8_t sum = 0;  // of all 512 bytes modulo 256: 0 in a valid sector (byte 511 makes it so)
};

SmartDataFields DecodeSmartData(const SmartSector& sector);
uint8_t SectorSum(const SmartSector& sector);

// Markup texts; a line break inside a text is CR LF.
std::string OfflineStatusText(uint8_t byte362);
std::string SelfTestStatusText(uint8_t byte363);
// What SMART DATA shows, one markup text per line without its line break: the seven
// fields, then the checksum line.
std::vector<std::string> SmartDataLines(const SmartSector& sector);

}  // namespace vorn
