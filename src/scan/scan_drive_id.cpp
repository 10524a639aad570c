// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan_drive_id.h"

#include <vector>

#include "device/own_file.h"
#include "vorn.h"

namespace vorn {

std::array<uint8_t, 512> EncodeScanId(std::span<const uint16_t, 256> words) {
  std::array<uint8_t, 512> bytes{};
  for (size_t i = 0; i < words.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i] >> 8);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] & 0xFF);
  }
  return bytes;
}

std::optional<std::array<uint16_t, 256>> DecodeScanId(std::span<const uint8_t> bytes) {
  if (bytes.size() < 512) return std::nullopt;
  std::array<uint16_t, 256> words{};
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<uint16_t>(bytes[2 * i] * 256 + bytes[2 * i + 1]);
  return words;
}

bool IsSameScanDrive(Vorn& v) {
  OpenedFile opened = OpenOwnFileToRead(v.File(kScanIdFile));
  if (!opened.file.is_open()) return false;
  std::vector<uint8_t> bytes(512);
  const ssize_t got = opened.file.Read(bytes);
  if (got < 0) return false;
  bytes.resize(static_cast<size_t>(got));
  const auto words = DecodeScanId(bytes);
  return words && *words == v.drive.identify;
}

// Written beside itself and renamed over: a full disk leaves the old file whole, never a
// truncated one.
bool RememberScanDrive(Vorn& v) {
  const auto bytes = EncodeScanId(v.drive.identify);
  ReplaceOptions options;
  options.durable = false;  // a lost vo_scan.id only starts the range over
  return !ReplaceOwnFile(v.File(kScanIdFile), bytes, options);
}

}  // namespace vorn
