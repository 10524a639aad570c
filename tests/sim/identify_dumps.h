// SPDX-License-Identifier: GPL-2.0-or-later
// IDENTIFY dumps to present on the bench: the real drives' (tests/data/drives) and synthetic
// corner cases no real capture in it shows.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::sim::testing {

struct NamedDump {
  std::string name;
  std::array<uint16_t, 256> words;
};

std::vector<NamedDump> CornerCaseDumps();
std::array<uint16_t, 256> CornerCaseDump(const std::string& name);  // one of them
std::vector<NamedDump> DumpsToPresent();                            // real ones first
// 256 hex words, 8 to a line, as tests/data/drives holds them.
void WriteHexDump(const std::filesystem::path& file, const std::array<uint16_t, 256>& words);
// Word 255 signed (A5h) with the checksum that makes the 512 bytes sum to zero.
void SignDump(std::array<uint16_t, 256>& words);

}  // namespace vorn::sim::testing
