#include "device/config_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "vorn.h"

namespace vorn {
namespace {

constexpr std::string_view kConfigName = "vorn.cfg";
constexpr std::string_view kTemporaryName = "~vorn~.cf~";
constexpr size_t kMaxLine = 255;

bool StartsWith(std::string_view line, std::string_view key) {
  return line.size() >= key.size() && line.substr(0, key.size()) == key;
}

// Lines end with CR LF when written, but a file edited elsewhere may end them with LF alone.
bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::vector<std::string> ReadAllLines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (ReadLine(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

std::string ReadConfigKey(Vorn& v, std::string_view key) {
  std::ifstream in(v.File(kConfigName), std::ios::binary);
  if (!in) return kConfigNotFound;
  std::string line;
  while (ReadLine(in, line)) {
    // A line is read as at most 255 characters.
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    if (StartsWith(line, key))
      return line.size() > key.size() ? line.substr(key.size() + 1) : std::string();
  }
  return kConfigNotFound;
}

// The first line of the key is replaced, or a line appended; every other line is kept as it
// was, in its order, and whole (a long line is not cut when copied). The new file is written
// beside the old one and renamed over it, so a failure at any point leaves vorn.cfg intact; a
// vorn.cfg that exists but cannot be read is left alone rather than rewritten without its lines.
void StoreConfigKey(Vorn& v, std::string_view key, std::string_view value) {
  const std::filesystem::path config = v.File(kConfigName);
  std::vector<std::string> lines;
  {
    std::ifstream in(config, std::ios::binary);
    if (in) {
      lines = ReadAllLines(in);
      if (in.bad()) return;
    } else {
      // A file that is there but cannot be read would be replaced by the one line: keep it.
      std::error_code error;
      if (std::filesystem::exists(config, error) || error) return;
    }
  }
  size_t k = 0;
  while (k < lines.size() && !StartsWith(lines[k], key)) ++k;

  std::string line(key);
  line += '=';
  line += value;
  if (k < lines.size())
    lines[k] = line;
  else
    lines.push_back(line);

  const std::filesystem::path temporary = v.File(kTemporaryName);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    for (const std::string& l : lines) out << l << "\r\n";
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, config, error);
  if (error) std::filesystem::remove(temporary, error);
}

}  // namespace vorn
