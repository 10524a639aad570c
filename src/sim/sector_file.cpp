// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sector_file.h"

#include <sstream>
#include <string>

#include "sim/small_file.h"

namespace vorn::sim {
namespace {

bool ParseHexBytes(const std::string& text, SectorBytes& out) {
  std::istringstream in(text);
  std::string token;
  size_t n = 0;
  while (in >> token) {
    if (n == out.size() || token.size() != 2 ||
        token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    out[n++] = static_cast<uint8_t>(std::stoul(token, nullptr, 16));
  }
  return n == out.size();
}

}  // namespace

bool LoadSectorFile(const std::filesystem::path& file, SectorBytes& out) {
  // 512 hex bytes with their blanks and line ends fit many times over.
  constexpr size_t kLimit = 16u << 10;
  std::string data;
  if (ReadSmallFile(file, kLimit, data) != SmallFile::kRead) return false;
  SectorBytes bytes{};
  if (!ParseHexBytes(data, bytes)) {
    // A binary sector of 512 bytes can happen to look like text only if it is all hex
    // digits and blanks, which no SMART sector is; anything else must be exactly 512 bytes.
    if (data.size() != bytes.size()) return false;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(data[i]);
  }
  out = bytes;
  return true;
}

}  // namespace vorn::sim
