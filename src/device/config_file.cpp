// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/config_file.h"

#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "device/device_context.h"
#include "device/own_file.h"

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

// The whole file, read without blocking; nullopt when it cannot be read or is not a regular
// file (a FIFO or a folder under the name reads as no file).
std::optional<std::vector<std::string>> ReadConfigLines(DeviceContext& v, std::error_code& error) {
  OpenedFile opened = OpenOwnFileToRead(v.File(kConfigName));
  error = opened.error;
  if (!opened.file.is_open()) return std::nullopt;
  std::string text;
  if ((error = opened.file.ReadAll(text, kMaxConfigBytes))) return std::nullopt;
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (ReadLine(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

std::string ReadConfigKey(DeviceContext& v, std::string_view key) {
  std::error_code error;
  const auto lines = ReadConfigLines(v, error);
  if (!lines) return kConfigNotFound;
  for (std::string line : *lines) {
    // A line is read as at most 255 characters.
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    if (StartsWith(line, key))
      return line.size() > key.size() ? line.substr(key.size() + 1) : std::string();
  }
  return kConfigNotFound;
}

bool ConfigFileTooLarge(DeviceContext& v) {
  std::error_code error;
  return !ReadConfigLines(v, error) && error == std::errc::file_too_large;
}

// The first line of the key is replaced, or a line appended; every other line is kept as it
// was, in its order, and whole (a long line is not cut when copied). The new file is written
// beside the old one and renamed over it, so a failure at any point leaves vorn.cfg intact. A
// vorn.cfg that is there but cannot be read (or is no regular file) is left alone rather than
// replaced without its lines, and so is one without write permission. A link is followed: the
// file it points at is rewritten, keeping its permissions.
void StoreConfigKey(DeviceContext& v, std::string_view key, std::string_view value) {
  std::error_code error;
  std::vector<std::string> lines = ReadConfigLines(v, error).value_or(std::vector<std::string>{});
  if (error && error != std::errc::no_such_file_or_directory) return;
  size_t k = 0;
  while (k < lines.size() && !StartsWith(lines[k], key)) ++k;

  std::string line(key);
  line += '=';
  line += value;
  if (k < lines.size())
    lines[k] = line;
  else
    lines.push_back(line);

  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  ReplaceOwnFile(v.File(kConfigName), {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                 {.temporary_name = kTemporaryName, .through_link = true, .durable = false});
}

}  // namespace vorn
