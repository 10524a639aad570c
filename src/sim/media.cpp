// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/media.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>

namespace vorn::sim {

// Maps sectors to byte offsets in an image file and moves them as 16-bit words. Read fills a
// window of neighbouring sectors and serves later reads from it, giving zeros when there is no
// file or no data. Write goes straight to the file, creating it if needed, and then updates the
// window. The destructor closes the descriptor that both share.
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
void Media::Read(uint64_t lba, std::span<uint16_t, 256> words) {
  // A failed open is tried only once by reads; a later Write can still create the image.
  if (fd_ < 0 && !tried_read_only_) {
    tried_read_only_ = true;
    Open(false);
  }
  if (fd_ < 0) {
    std::fill(words.begin(), words.end(), uint16_t{0});  // no image yet: never written
    return;
  }
  if (!Cached(lba)) {
    cache_.assign(size_t{kWindowSectors} * 512, 0);
    // Round down to a window boundary: sector 300 gives 256, so the window spans 256 to 383.
    cache_first_ = lba - lba % kWindowSectors;
    cache_sectors_ = kWindowSectors;
    // Past the end of the file the window stays zero: sectors never written.
    if (::pread(fd_, cache_.data(), cache_.size(), static_cast<off_t>(cache_first_) * 512) < 0)
      cache_sectors_ = 0;
  }
  // Still uncached means pread failed: the window is empty, so the next read tries again.
  if (!Cached(lba)) {
    std::fill(words.begin(), words.end(), uint16_t{0});
    return;
  }
  const uint8_t* bytes = cache_.data() + size_t{lba - cache_first_} * 512;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words.data(), bytes, 512);
  } else {
    for (size_t i = 0; i < 256; ++i)
      words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
}

bool Media::Write(uint64_t lba, std::span<const uint16_t, 256> words) {
  if (!Open(true)) return false;
  uint8_t bytes[512];
  for (size_t i = 0; i < 256; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  if (::pwrite(fd_, bytes, sizeof bytes, static_cast<off_t>(lba) * 512) != 512) {
    // The file may now hold part of the sector, so drop the window and reread.
    cache_sectors_ = 0;
    return false;
  }
  if (Cached(lba)) std::copy(bytes, bytes + 512, cache_.data() + size_t{lba - cache_first_} * 512);
  return true;
}

}  // namespace vorn::sim
