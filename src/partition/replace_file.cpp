#include "partition/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vorn {
namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

// Closes on every path; Close() reports what close() said (a late write error shows there).
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  std::error_code Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code() : LastError();
  }

 private:
  int fd_;
};

std::error_code WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return {};
}

std::error_code WriteNewFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // A fresh file, never one that a link of that name points at.
  OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.fd() < 0) return LastError();
  if (std::error_code error = WriteAll(file.fd(), bytes)) return error;
  // On the disk before the rename, so that a crash cannot leave an empty file under the name.
  if (::fsync(file.fd()) != 0) return LastError();
  return file.Close();
}

}  // namespace

std::error_code ReplaceFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  ::unlink(temporary.c_str());  // left over from a run that was killed
  std::error_code error = WriteNewFile(temporary, bytes);
  if (!error && std::rename(temporary.c_str(), file.c_str()) != 0) error = LastError();
  if (error) ::unlink(temporary.c_str());
  return error;
}

}  // namespace vorn
