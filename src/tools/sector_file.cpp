#include "tools/sector_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "device/data_phase.h"
#include "device/own_file.h"

namespace vorn {
namespace {

constexpr size_t kSectorBytes = 2 * kSectorWords;

}  // namespace

// Opened without blocking: a FIFO with nobody at the other end must not hang the command.
SectorFile SectorFile::OpenForReading(const std::filesystem::path& path) {
  SectorFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  // Only what has a size can be a source: a regular file or a disk.
  if (!file || ::fstat(file.fd_, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
    return SectorFile();
  if (S_ISBLK(st.st_mode)) {
    const off_t end = ::lseek(file.fd_, 0, SEEK_END);
    if (end < 0 || ::lseek(file.fd_, 0, SEEK_SET) != 0) return SectorFile();
    file.size_ = static_cast<uint64_t>(end);
  } else {
    file.size_ = static_cast<uint64_t>(st.st_size);
  }
  return file;
}

SectorFile SectorFile::Create(const std::filesystem::path& path) {
  return SectorFile(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
}

SectorFile SectorFile::OpenForAppending(const std::filesystem::path& path) {
  OpenedFile opened = OpenOwnFileToAppend(path);
  return opened.file.is_open() ? SectorFile(opened.file.Release()) : SectorFile();
}

SectorFile::SectorFile(SectorFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

SectorFile::~SectorFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SectorFile::ReadWords(std::span<uint16_t> words) {
  if (words.size() > kSectorWords) return false;
  std::array<uint8_t, kSectorBytes> bytes{};
  const size_t want = 2 * words.size();
  for (size_t got = 0; got < want;) {
    const ssize_t n = ::read(fd_, bytes.data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return true;
}

bool SectorFile::WriteWords(std::span<const uint16_t> words) {
  if (words.size() > kSectorWords) return false;
  std::array<uint8_t, kSectorBytes> bytes{};
  for (size_t i = 0; i < words.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  const std::span<const uint8_t> out(bytes.data(), 2 * words.size());
  return WriteBytes(out) == out.size();
}

size_t SectorFile::WriteBytes(std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace vorn
