// SPDX-License-Identifier: GPL-2.0-or-later
// vo_scan.id: the IDENTIFY data of the last scanned drive, so that a different drive starts
// with the whole range instead of the range remembered for the last one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vorn {

struct Vorn;

inline constexpr const char* kScanIdFile = "vo_scan.id";

// 256 words, each high byte first.
std::array<uint8_t, 512> EncodeScanId(std::span<const uint16_t, 256> words);
// nullopt when fewer than 512 bytes are given.
std::optional<std::array<uint16_t, 256>> DecodeScanId(std::span<const uint8_t> bytes);

// True only when vo_scan.id holds at least 512 bytes equal to the current identify words.
// A missing or short file is a different drive.
bool IsSameScanDrive(Vorn& v);
// (Re)writes vo_scan.id; false when it cannot be written (the next scan then sees a new drive).
bool RememberScanDrive(Vorn& v);

}  // namespace vorn
