// Real drives' IDENTIFY data from the shared test data (256 hex words, 8 to a line).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// The folder of the dumps, or nullopt when the shared test data is absent.
std::optional<std::filesystem::path> IdentifyDumpDir();
std::vector<std::string> IdentifyDumpNames();  // NAME of each NAME.hex, sorted
std::optional<std::array<uint16_t, 256>> LoadIdentifyHex(const std::filesystem::path& path);
// The "key: value" lines of NAME.expected.txt.
std::map<std::string, std::string> LoadExpectedFields(const std::filesystem::path& path);

}  // namespace vorn::test
