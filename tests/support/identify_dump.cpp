// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/identify_dump.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace vorn::test {

// Finds, reads, makes and writes IDENTIFY data as arrays of 256 words. The names listed from the
// dump folder lead to hex files for LoadIdentifyHex and to expected fields to compare a decoding
// with. MakeIdentify builds the same kind of array from a description, and WriteIdentifyHex saves
// it in the form LoadIdentifyHex reads.
std::optional<std::filesystem::path> IdentifyDumpDir() {
  const std::filesystem::path dir = std::filesystem::path(VORN_TESTDATA_DIR) / "drives/identify";
  if (!std::filesystem::is_directory(dir)) return std::nullopt;
  return dir;
}

std::vector<std::string> IdentifyDumpNames() {
  std::vector<std::string> names;
  if (const auto dir = IdentifyDumpDir())
    for (const auto& entry : std::filesystem::directory_iterator(*dir))
      if (entry.path().extension() == ".hex") names.push_back(entry.path().stem().string());
  // Directory iteration has no fixed order; sorting keeps the list the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::array<uint16_t, 256>> LoadIdentifyHex(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::array<uint16_t, 256> words{};
  for (uint16_t& w : words) {
    unsigned value = 0;
    // A short file, a word that is not hex or one above 16 bits refuses the whole dump. Text after
    // the 256th word is not looked at.
    if (!(in >> std::hex >> value) || value > 0xFFFF) return std::nullopt;
    w = static_cast<uint16_t>(value);
  }
  return words;
}

std::map<std::string, std::string> LoadExpectedFields(const std::filesystem::path& path) {
  std::map<std::string, std::string> fields;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    // Skips blank lines, # comments, [section] lines and lines with no ": ". The first ": " splits
    // the line, so a value may hold another.
    if (line.empty() || line[0] == '#' || line[0] == '[' || colon == std::string::npos) continue;
    fields.emplace(line.substr(0, colon), line.substr(colon + 2));  // the first one counts
  }
  return fields;
}

void PutIdentifyText(std::array<uint16_t, 256>& words, size_t first, size_t count,
                     std::string_view text) {
  for (size_t i = 0; i < count; ++i) {
    const auto at = [&](size_t k) -> uint16_t {
      // Positions past the end of the text read as blanks, which pads the field; text beyond 2 *
      // count characters is dropped.
      return k < text.size() ? static_cast<uint8_t>(text[k]) : uint16_t{' '};
    };
    // The first character of each pair goes into the high byte: "TE" becomes 0x5445.
    words[first + i] = static_cast<uint16_t>(at(2 * i) << 8 | at(2 * i + 1));
  }
}

std::array<uint16_t, 256> MakeIdentify(const IdentifyDescription& s) {
  std::array<uint16_t, 256> w{};
  w[1] = s.cylinders;
  w[3] = s.heads;
  w[6] = s.sectors;
  PutIdentifyText(w, 10, 10, s.serial);
  PutIdentifyText(w, 23, 4, s.firmware);
  PutIdentifyText(w, 27, 20, s.model);
  w[49] = s.w49;
  w[53] = s.w53;
  // The 32-bit capacity is split low word first: 0x00012345 puts 0x2345 in word 60 and 0x0001 in
  // word 61.
  w[60] = static_cast<uint16_t>(s.capacity);
  w[61] = static_cast<uint16_t>(s.capacity >> 16);
  w[63] = s.w63;
  w[82] = s.w82;
  w[83] = s.w83;
  w[84] = s.w84;
  w[85] = s.w85;
  w[87] = s.w87;
  w[88] = s.w88;
  w[94] = s.w94;
  w[128] = s.w128;
  return w;
}

void WriteIdentifyHex(const std::filesystem::path& path, const std::array<uint16_t, 256>& words) {
  std::ofstream out(path);
  for (size_t i = 0; i < words.size(); ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "%04x", words[i]);
    // A line ends after every eighth word, so 256 words make 32 lines.
    out << word << (i % 8 == 7 ? '\n' : ' ');
  }
}

}  // namespace vorn::test
