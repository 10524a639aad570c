#include "sim/media.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace vorn::sim {

Media::~Media() {
  if (fd_ >= 0) ::close(fd_);
}

bool Media::Open(bool create) {
  if (fd_ >= 0) return true;
  if (create) {
    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } else {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  }
  return fd_ >= 0;
}

// Image files hold the bytes as they cross the wire: a word's low byte first.
void Media::Read(uint32_t lba, std::span<uint16_t, 256> words) {
  std::fill(words.begin(), words.end(), uint16_t{0});
  if (fd_ < 0) {
    if (tried_read_only_) return;
    tried_read_only_ = true;
    if (!Open(false)) return;
  }
  uint8_t bytes[512] = {};
  const ssize_t n = ::pread(fd_, bytes, sizeof bytes, static_cast<off_t>(lba) * 512);
  for (ssize_t i = 0; i + 1 < n; i += 2)
    words[static_cast<size_t>(i / 2)] = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
}

bool Media::Write(uint32_t lba, std::span<const uint16_t, 256> words) {
  if (!Open(true)) return false;
  uint8_t bytes[512];
  for (size_t i = 0; i < 256; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  return ::pwrite(fd_, bytes, sizeof bytes, static_cast<off_t>(lba) * 512) == 512;
}

}  // namespace vorn::sim
