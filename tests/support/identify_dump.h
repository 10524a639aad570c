// SPDX-License-Identifier: GPL-2.0-or-later
// IDENTIFY data for tests: real drives' dumps from tests/data/drives (256 hex words, 8 to a
// line), and made-up words for a drive of a chosen make-up, to decode or to give a simulated
// drive as its identify file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

// The folder of the dumps, or nullopt when it is missing (a damaged tree).
std::optional<std::filesystem::path> IdentifyDumpDir();
std::vector<std::string> IdentifyDumpNames();  // NAME of each NAME.hex, sorted
std::optional<std::array<uint16_t, 256>> LoadIdentifyHex(const std::filesystem::path& path);
// The "key: value" lines of NAME.expected.txt.
std::map<std::string, std::string> LoadExpectedFields(const std::filesystem::path& path);

// IDENTIFY words for a drive of the given make-up; the text fields are blank-padded.
struct IdentifyDescription {
  std::string_view model = "TEST DRIVE", serial = "TD-0001", firmware = "1.0";
  uint16_t cylinders = 16383, heads = 16, sectors = 63;
  uint32_t capacity = 0;
  uint16_t w49 = 0, w53 = 0, w63 = 0, w82 = 0, w83 = 0, w84 = 0, w85 = 0, w87 = 0, w88 = 0, w94 = 0,
           w128 = 0;
};
std::array<uint16_t, 256> MakeIdentify(const IdentifyDescription& desc);
void PutIdentifyText(std::array<uint16_t, 256>& words, size_t first, size_t count,
                     std::string_view text);
// Writes the words as a hex dump that LoadIdentifyHex and a bench's `identify` key read back.
void WriteIdentifyHex(const std::filesystem::path& path, const std::array<uint16_t, 256>& words);

}  // namespace vorn::test
