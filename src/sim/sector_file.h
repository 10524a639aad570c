// SPDX-License-Identifier: GPL-2.0-or-later
// A real drive's 512-byte sector from a file, for the bench's SMART keys.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

namespace vorn::sim {

using SectorBytes = std::array<uint8_t, 512>;

// The 512 bytes as the drive sent them, or 512 hex bytes in byte order, blank- or
// line-separated (32 lines of 16, as the shared test data keeps them). False otherwise.
bool LoadSectorFile(const std::filesystem::path& file, SectorBytes& out);

}  // namespace vorn::sim
