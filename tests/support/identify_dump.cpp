#include "support/identify_dump.h"

#include <algorithm>
#include <fstream>

namespace vorn::test {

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
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::array<uint16_t, 256>> LoadIdentifyHex(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::array<uint16_t, 256> words{};
  for (uint16_t& w : words) {
    unsigned value = 0;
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
    if (line.empty() || line[0] == '#' || line[0] == '[' || colon == std::string::npos) continue;
    fields.emplace(line.substr(0, colon), line.substr(colon + 2));  // the first one counts
  }
  return fields;
}

}  // namespace vorn::test
