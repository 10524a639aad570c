// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/drive_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <span>
#include <sstream>
#include <vector>

#include "device/ata.h"
#include "sim/small_file.h"

namespace vorn::sim {
namespace {

// Turns a simulated drive's state into lines of text and back, and keeps that text in a file.
// Saving formats the state, writes it to a temporary file beside the target and renames that over
// the old one. Loading reads the file whole, and the parser checks the first line, hands each
// later line to a helper chosen by its key word, then tests the rules that span several lines. A
// state reaches the caller only once the text has passed these checks, so a refused file changes
// nothing in memory.
constexpr std::string_view kMagic = "vorn-sim-state 2";
constexpr std::string_view kMagicUnsalted = "vorn-sim-state 1";  // digests without a salt
// 64 MiB, the limit handed to ReadSmallFile when a state file is loaded.
constexpr size_t kMaxStateBytes = 64u << 20;

// Two lower-case digits a byte, high half first: 0x3F becomes "3f". ParseHex reads this back.
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// The length must be exactly two digits a byte, so a 16-byte salt takes 32. On failure d may
// already be partly overwritten.
template <size_t N>
bool ParseHex(std::string_view s, std::array<uint8_t, N>& d) {
  if (s.size() != 2 * N) return false;
  for (size_t i = 0; i < N; ++i) {
    unsigned v = 0;
    auto r = std::from_chars(s.data() + 2 * i, s.data() + 2 * i + 2, v, 16);
    // from_chars stops without an error at the first character that is no digit, so "4g" would
    // pass as 4 if the end position were not compared too.
    if (r.ec != std::errc{} || r.ptr != s.data() + 2 * i + 2) return false;
    d[i] = static_cast<uint8_t>(v);
  }
  return true;
}

// The whole word must be the number: "12x", an empty word and a value too large for T are refused,
// and for the unsigned types used here so is a minus sign.
template <typename T>
bool ParseNumber(std::string_view s, T& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

// Runs of separators yield no empty words, and a carriage return counts as one, so a line ending
// in CR LF splits like any other. The words are views into the line and live only as long as its
// text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// One number from lo to hi in each of the values.
bool Numbers(std::span<const std::string_view> values, uint32_t lo, uint32_t hi,
             std::span<uint32_t> out) {
  // Too many values are refused as well as too few, so out's size fixes how many a key takes.
  if (values.size() != out.size()) return false;
  for (size_t i = 0; i < out.size(); ++i)
    if (!ParseNumber(values[i], out[i]) || out[i] < lo || out[i] > hi) return false;
  return true;
}

std::string ParseCounters(std::span<const std::string_view> values, DriveState& s) {
  uint32_t c[3] = {};
  if (!Numbers(values, 0, UINT32_MAX, c))
    return "'counters' takes three numbers: powered-on seconds, power cycles, starts";
  s.power_on_seconds = c[0];
  s.power_cycles = c[1];
  s.start_stops = c[2];
  return {};
}

std::string ParseReallocated(std::span<const std::string_view> values, DriveState& s) {
  // No values at all is valid: a drive without moved sectors is saved as the bare key. The
  // comparison with the last sector kept refuses duplicates and also holds across a second
  // 'reallocated' line, which continues the list.
  for (std::string_view word : values) {
    uint64_t sector = 0;
    if (!ParseNumber(word, sector) || sector > ata::kLba48Sectors ||
        (!s.reallocated.empty() && sector <= s.reallocated.back()))
      return "'reallocated' must list rising sector numbers up to " +
             std::to_string(ata::kLba48Sectors);
    s.reallocated.push_back(sector);
  }
  return {};
}

// The SMART logs' lines: the error count, then the entries oldest first, at most as many
// as each log holds.
std::string ParseSmartLog(std::string_view key, std::span<const std::string_view> values,
                          DriveState& s) {
  if (key == "error_count") {
    uint32_t v = 0;
    if (!Numbers(values, 0, 0xFFFF, std::span(&v, 1)))
      return "'error_count' must be a number from 0 to 65535";
    s.error_count = static_cast<uint16_t>(v);
  } else if (key == "error_entry") {
    ErrorLogEntry e;
    // The size is tested before the push, so the fifth entry is accepted and a sixth refused.
    if (values.size() != 1 || !ParseHex(values[0], e) || s.error_log.size() == 5)
      return "'error_entry' must be 180 hex digits, at most five of them";
    s.error_log.push_back(e);
  } else {
    SelfTestLogEntry e;
    if (values.size() != 1 || !ParseHex(values[0], e) || s.self_test_log.size() == 21)
      return "'self_test_entry' must be 48 hex digits, at most 21 of them";
    s.self_test_log.push_back(e);
  }
  return {};
}

// One line of a state file into s: what is wrong with it, or nothing.
std::string ParseStateLine(std::string_view line, std::string_view key,
                           std::span<const std::string_view> values, bool salted, DriveState& s) {
  // Shared scratch for the keys that take one or two small numbers; those that take one pass a
  // span of length 1, so that Numbers expects a single value.
  uint32_t v[2] = {};
  uint64_t sector = 0;
  // Under the unsalted format's first line a 'salt' line falls through to the unknown-line error.
  if (key == "salt" && salted) {
    if (values.size() != 1 || !ParseHex(values[0], s.salt)) return "'salt' must be 32 hex digits";
  } else if (key == "max_sectors") {
    if (values.size() != 1 || !ParseNumber(values[0], sector) || sector < 1 ||
        sector > ata::kLba48Sectors)
      return "'max_sectors' must be a number from 1 to " + std::to_string(ata::kLba48Sectors);
    s.max_sectors = sector;
  } else if (key == "security") {
    if (!Numbers(values, 0, 1, v)) return "'security' takes two flags, 0 or 1";
    s.security_enabled = v[0];
    s.level_maximum = v[1];
  } else if (key == "user" || key == "master") {
    PasswordDigest d;
    if (values.size() != 1 || !ParseHex(values[0], d))
      return "'" + std::string(key) + "' must be 64 hex digits";
    (key == "user" ? s.user_password : s.master_password) = d;
  } else if (key == "smart") {
    if (!Numbers(values, 0, 1, v)) return "'smart' takes two flags, 0 or 1";
    s.smart_enabled = v[0];
    s.autosave = v[1];
  } else if (key == "aam") {
    // 1 to 127 lie inside the range given to Numbers, so they need the second test: 0 and 128
    // pass, 127 does not.
    if (!Numbers(values, 0, 254, std::span(v, 1)) || (v[0] != 0 && v[0] < 0x80))
      return "'aam' must be 0 (off) or a level from 128 to 254";
    s.aam_level = static_cast<uint8_t>(v[0]);
  } else if (key == "self_test" || key == "offline") {
    if (!Numbers(values, 0, 255, std::span(v, 1)))
      return "'" + std::string(key) + "' must be a number from 0 to 255";
    (key == "self_test" ? s.self_test_status : s.offline_status) = static_cast<uint8_t>(v[0]);
  } else if (key == "smart_own") {
    if (!Numbers(values, 0, 1, std::span(v, 1))) return "'smart_own' takes a flag, 0 or 1";
    s.own_smart_sector = v[0];
  } else if (key == "counters") {
    return ParseCounters(values, s);
  } else if (key == "error_count" || key == "error_entry" || key == "self_test_entry") {
    return ParseSmartLog(key, values, s);
  } else if (key == "reallocated") {
    return ParseReallocated(values, s);
  } else {
    // A blank line ends here too, with an empty key. The quoted text is cut to 40 characters to
    // keep the message short.
    return "unknown line '" + std::string(line.substr(0, 40)) + "'";
  }
  return {};
}

// write may take only part of the data, so the loop goes on with the rest. A return of 0 counts as
// failure, which keeps the loop from spinning.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A save that was killed leaves its temporary file behind; the next good save clears it.
void RemoveStaleTemporaries(const std::filesystem::path& file) {
  std::error_code ec;
  const std::string prefix = file.filename().string() + ".tmp";
  const auto dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    // Matches by prefix because the process id in the name differs from run to run. A temporary
    // file still being written by another process would match as well, so this relies on one
    // process at a time using the drive.
    if (e.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(e.path(), ec);
  }
}

}  // namespace

std::filesystem::path StateFileOf(const std::filesystem::path& media) {
  std::filesystem::path p = media;
  // Appended, not put in place of the extension: "disk.img" gives "disk.img.state".
  p += ".state";
  return p;
}

// Values that are absent, and an error count of 0, get no line; the parser then leaves the
// defaults of DriveState. The lists are written unchecked, so they must already keep the parser's
// rules (rising sectors, at most 5 errors and 21 self-tests), or the saved file is refused at the
// next load.
std::string FormatDriveState(const DriveState& s) {
  std::ostringstream o;
  o << kMagic << '\n';
  o << "salt " << Hex(s.salt) << '\n';
  if (s.max_sectors) o << "max_sectors " << *s.max_sectors << '\n';
  o << "security " << s.security_enabled << ' ' << s.level_maximum << '\n';
  if (s.user_password) o << "user " << Hex(*s.user_password) << '\n';
  if (s.master_password) o << "master " << Hex(*s.master_password) << '\n';
  o << "smart " << s.smart_enabled << ' ' << s.autosave << '\n';
  // Widened to unsigned because a stream prints a uint8_t as a character, not as a number.
  o << "aam " << unsigned{s.aam_level} << '\n';
  o << "self_test " << unsigned{s.self_test_status} << '\n';
  o << "offline " << unsigned{s.offline_status} << '\n';
  o << "smart_own " << s.own_smart_sector << '\n';
  o << "counters " << s.power_on_seconds << ' ' << s.power_cycles << ' ' << s.start_stops << '\n';
  if (s.error_count) o << "error_count " << s.error_count << '\n';
  for (const ErrorLogEntry& e : s.error_log) o << "error_entry " << Hex(e) << '\n';
  for (const SelfTestLogEntry& e : s.self_test_log) o << "self_test_entry " << Hex(e) << '\n';
  o << "reallocated";
  for (uint64_t lba : s.reallocated) o << ' ' << lba;
  o << "\nend\n";
  return o.str();
}

// Fills a local state and moves it into out as the last step, so out is untouched on failure. Keys
// may come in any order and most may be missing; the salt (in the current format) and the 'end'
// line may not.
bool ParseDriveState(std::string_view text, DriveState& out, StateProblem* problem) {
  int line_no = 1;
  auto fail = [&](std::string what) {
    if (problem) *problem = {line_no, std::move(what)};
    return false;
  };
  size_t at = 0;
  auto next_line = [&](std::string_view& line) {
    if (at >= text.size()) return false;
    const size_t end = std::min(text.find('\n', at), text.size());
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string_view line;
  // The first line is compared whole, so even a trailing blank or carriage return makes the text
  // unrecognised.
  if (!next_line(line) || (line != kMagic && line != kMagicUnsalted))
    return fail("this is not a drive state file");
  const bool salted = line == kMagic;
  DriveState s;
  bool ended = false, has_salt = false;
  int security_line = 0;
  while (next_line(line)) {
    ++line_no;
    const std::vector<std::string_view> words = Words(line);
    const std::string_view key = words.empty() ? std::string_view{} : words[0];
    if (key == "end") {
      // Whatever follows 'end' is not read. Its presence shows that the text was not cut short.
      ended = true;
      break;
    }
    // An empty word list has no key to skip, and subspan(1) on it would be undefined.
    const std::span<const std::string_view> values =
        words.empty() ? std::span<const std::string_view>{} : std::span(words).subspan(1);
    if (std::string wrong = ParseStateLine(line, key, values, salted, s); !wrong.empty())
      return fail(std::move(wrong));
    if (key == "salt") has_salt = true;
    if (key == "security") security_line = line_no;
  }
  if (!ended) return fail("the file ends before its 'end' line");
  if (salted && !has_salt) return fail("'salt' is missing");
  // Checked after the loop because the 'user' line may come after 'security'. The problem is then
  // reported at the 'security' line, not at the last line read.
  if (s.security_enabled && !s.user_password) {
    line_no = security_line;
    return fail("security is on but no user password digest is kept");
  }
  if (!salted) {
    s.salt = NewSalt();
    // Both digests take the same salt, since the state holds just one.
    for (auto* digest : {&s.user_password, &s.master_password})
      if (*digest) *digest = SaltDigest(**digest, s.salt);
  }
  out = std::move(s);
  return true;
}

bool LoadDriveState(const std::filesystem::path& file, DriveState& out, std::string& error) {
  std::string text;
  const SmallFile read = ReadSmallFile(file, kMaxStateBytes, text);
  // A missing file is a drive without saved state: out keeps what the caller put in it.
  if (read == SmallFile::kMissing) return true;
  if (read != SmallFile::kRead) {
    error = file.string() + ": the drive state file " + SmallFileProblem(read, kMaxStateBytes);
    return false;
  }
  StateProblem problem;
  if (!ParseDriveState(text, out, &problem)) {
    error = file.string() + ":" + std::to_string(problem.line) +
            ": the drive state file is damaged: " + problem.what + " (remove it to start afresh)";
    return false;
  }
  return true;
}

bool SaveDriveState(const std::filesystem::path& file, const DriveState& s, std::string& error) {
  std::error_code ec;
  const auto dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  // The result is not tested here; if the folder is still missing, creating the temporary file
  // fails and reports it.
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path tmp = file;
  tmp += ".tmp" + std::to_string(::getpid());
  // Created afresh and never through a link: whatever stands under the name (a killed run's
  // leftover, or a link planted to aim the salts and digests at another file) is unlinked,
  // which removes the name and never touches a link's target.
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(tmp.c_str(), kCreate, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0)
    fd = ::open(tmp.c_str(), kCreate, 0600);
  if (fd < 0) {
    error = tmp.string() + ": cannot create";
    return false;
  }
  // The data must be on disk before the rename, or a power loss could leave the new name on a file
  // with missing contents.
  const bool ok = WriteAll(fd, FormatDriveState(s)) && ::fsync(fd) == 0;
  ::close(fd);
  // After a failed write the rename is skipped, so the previous state file stays as it was.
  if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::filesystem::remove(tmp, ec);
    error = file.string() + ": cannot save the drive state";
    return false;
  }
  // The rename itself is durable only once the folder is synced.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to open or sync the folder does not fail the save, as the new file is already in
  // place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  RemoveStaleTemporaries(file);
  return true;
}

std::array<uint8_t, 32> PasswordField(std::string_view text) {
  std::array<uint8_t, 32> f;
  f.fill(' ');
  // Text beyond 32 bytes is dropped; "abc" gives three bytes and 29 blanks.
  for (size_t i = 0; i < text.size() && i < 32; ++i) f[i] = static_cast<uint8_t>(text[i]);
  return f;
}

}  // namespace vorn::sim
