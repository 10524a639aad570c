#include "sim/drive_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vorn::sim {
namespace {

constexpr std::string_view kMagic = "vorn-sim-state 1";

std::string Hex(const PasswordDigest& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

bool ParseHex(std::string_view s, PasswordDigest& d) {
  if (s.size() != 64) return false;
  for (size_t i = 0; i < 32; ++i) {
    unsigned v = 0;
    auto r = std::from_chars(s.data() + 2 * i, s.data() + 2 * i + 2, v, 16);
    if (r.ec != std::errc{} || r.ptr != s.data() + 2 * i + 2) return false;
    d[i] = static_cast<uint8_t>(v);
  }
  return true;
}

bool ParseNumber(std::string_view s, uint32_t& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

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
    if (e.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(e.path(), ec);
  }
}

}  // namespace

std::filesystem::path StateFileOf(const std::filesystem::path& media) {
  std::filesystem::path p = media;
  p += ".state";
  return p;
}

std::string FormatDriveState(const DriveState& s) {
  std::ostringstream o;
  o << kMagic << '\n';
  if (s.max_sectors) o << "max_sectors " << *s.max_sectors << '\n';
  o << "security " << s.security_enabled << ' ' << s.level_maximum << '\n';
  if (s.user_password) o << "user " << Hex(*s.user_password) << '\n';
  if (s.master_password) o << "master " << Hex(*s.master_password) << '\n';
  o << "smart " << s.smart_enabled << ' ' << s.autosave << '\n';
  o << "aam " << unsigned{s.aam_level} << '\n';
  o << "self_test " << unsigned{s.self_test_status} << '\n';
  o << "offline " << unsigned{s.offline_status} << '\n';
  o << "smart_own " << s.own_smart_sector << '\n';
  o << "counters " << s.power_on_seconds << ' ' << s.power_cycles << ' ' << s.start_stops << '\n';
  o << "reallocated";
  for (uint32_t lba : s.reallocated) o << ' ' << lba;
  o << "\nend\n";
  return o.str();
}

bool ParseDriveState(std::string_view text, DriveState& out) {
  std::istringstream in{std::string(text)};
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return false;
  DriveState s;
  bool ended = false;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string key;
    f >> key;
    uint32_t a = 0, b = 0;
    std::string word;
    if (key == "end") {
      ended = true;
      break;
    } else if (key == "max_sectors" && f >> a) {
      s.max_sectors = a;
    } else if (key == "security" && f >> a >> b) {
      s.security_enabled = a != 0;
      s.level_maximum = b != 0;
    } else if ((key == "user" || key == "master") && f >> word) {
      PasswordDigest d;
      if (!ParseHex(word, d)) return false;
      (key == "user" ? s.user_password : s.master_password) = d;
    } else if (key == "smart" && f >> a >> b) {
      s.smart_enabled = a != 0;
      s.autosave = b != 0;
    } else if ((key == "aam" || key == "self_test" || key == "offline") && f >> a && a < 256) {
      (key == "aam"         ? s.aam_level
       : key == "self_test" ? s.self_test_status
                            : s.offline_status) = static_cast<uint8_t>(a);
    } else if (key == "smart_own" && f >> a) {
      s.own_smart_sector = a != 0;
    } else if (key == "counters") {
      if (!(f >> s.power_on_seconds >> s.power_cycles >> s.start_stops)) return false;
    } else if (key == "reallocated") {
      while (f >> word) {
        if (!ParseNumber(word, a)) return false;
        if (!s.reallocated.empty() && a <= s.reallocated.back()) return false;
        s.reallocated.push_back(a);
      }
    } else {
      return false;
    }
  }
  if (!ended) return false;
  out = std::move(s);
  return true;
}

bool LoadDriveState(const std::filesystem::path& file, DriveState& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;
    error = file.string() + ": cannot read the drive state";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!ParseDriveState(text.str(), out)) {
    error = file.string() + ": the drive state file is damaged (remove it to start afresh)";
    return false;
  }
  return true;
}

bool SaveDriveState(const std::filesystem::path& file, const DriveState& s, std::string& error) {
  std::error_code ec;
  const auto dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path tmp = file;
  tmp += ".tmp" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = tmp.string() + ": cannot create";
    return false;
  }
  const bool ok = WriteAll(fd, FormatDriveState(s)) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::filesystem::remove(tmp, ec);
    error = file.string() + ": cannot save the drive state";
    return false;
  }
  // The rename itself is durable only once the folder is synced.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  for (size_t i = 0; i < text.size() && i < 32; ++i) f[i] = static_cast<uint8_t>(text[i]);
  return f;
}

}  // namespace vorn::sim
