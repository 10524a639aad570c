// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vorn {
namespace {

namespace fs = std::filesystem;

class RefusalCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "vorn file"; }
  std::string message(int value) const override {
    switch (static_cast<FileRefusal>(value)) {
      case FileRefusal::SymbolicLink:
        return "Is a symbolic link";
      case FileRefusal::NotRegularFile:
        return "Not a regular file";
      case FileRefusal::ReadOnly:
        return "Read-only file";
    }
    return "Refused";
  }
};

std::error_code LastError() {
  return {errno, std::generic_category()};
}

// What stands under a name: a refusal, or nothing for a regular file.
std::error_code RefusalOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FileRefusal::SymbolicLink;
  if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(st.st_mode)) return FileRefusal::NotRegularFile;
  return {};
}

// Opens without blocking and keeps the file only when it is a regular one. The name is looked
// at first, so that a device or a FIFO is never opened at all (opening some has effects); the
// open file is looked at again, since the name may have changed in between.
OpenedFile OpenRegular(const fs::path& path, int flags, bool follow) {
  OpenedFile result;
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) {
    if ((result.error = RefusalOf(st))) return result;
  }
  if (!follow) flags |= O_NOFOLLOW;
  OwnFile file(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!file.is_open()) {
    result.error =
        errno == ELOOP && !follow ? make_error_code(FileRefusal::SymbolicLink) : LastError();
    return result;
  }
  if (::fstat(file.fd(), &st) != 0) {
    result.error = LastError();
    return result;
  }
  if ((result.error = RefusalOf(st))) return result;
  result.file = std::move(file);
  return result;
}

// A link is followed as open() follows it, so that the kernel's protection of links in sticky
// folders applies; its target must exist and be a regular file. `target` becomes the target's
// real name, `st` its status.
std::error_code ResolveLink(const fs::path& path, fs::path& target, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0) return LastError();
  if (std::error_code refusal = RefusalOf(st)) return refusal;
  OwnFile opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.is_open()) return LastError();
  if (::fstat(opened.fd(), &st) != 0) return LastError();
  if (std::error_code refusal = RefusalOf(st)) return refusal;
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (!real) return LastError();
  target = real.get();
  struct stat again {};
  if (::stat(target.c_str(), &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)
    return FileRefusal::SymbolicLink;  // the link was changed meanwhile
  return {};
}

std::error_code WriteNewFile(const fs::path& path, std::span<const uint8_t> bytes,
                             const struct stat* old, bool durable) {
  // A fresh file, never one that a link of that name points at.
  OwnFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.is_open()) return LastError();
  if (old) {
    // The owner first: changing it clears the set-id bits that the mode may then set.
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(file.fd(), old->st_uid, old->st_gid);
    }
    if (::fchmod(file.fd(), old->st_mode & 07777) != 0) return LastError();
  }
  if (std::error_code error = file.Write(bytes)) return error;
  if (durable && ::fsync(file.fd()) != 0) return LastError();
  return file.Close();
}

}  // namespace

const std::error_category& FileRefusalCategory() {
  static const RefusalCategory category;
  return category;
}

size_t OwnFile::Write(std::span<const uint8_t> bytes, std::error_code& error) {
  error.clear();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd(), bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? LastError() : std::make_error_code(std::errc::io_error);
      break;
    }
    done += static_cast<size_t>(written);
  }
  return done;
}

std::error_code OwnFile::Write(std::span<const uint8_t> bytes) {
  std::error_code error;
  Write(bytes, error);
  return error;
}

std::error_code OwnFile::Write(std::string_view text) {
  return Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

ssize_t OwnFile::Read(std::span<uint8_t> bytes) {
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

std::error_code OwnFile::ReadAll(std::string& text, size_t limit) {
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  struct stat st {};
  if (::fstat(fd(), &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) return too_large;
  const size_t start = text.size();
  uint8_t chunk[4096];
  for (;;) {
    const ssize_t n = Read(chunk);
    if (n < 0) return LastError();
    text.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
    if (text.size() - start > limit) {
      text.resize(start);
      return too_large;
    }
    if (static_cast<size_t>(n) < sizeof chunk) return {};
  }
}

std::error_code OwnFile::Close() {
  const int fd = fd_.Release();
  if (fd < 0) return {};
  return ::close(fd) == 0 ? std::error_code() : LastError();
}

OpenedFile OpenOwnFileToRead(const fs::path& path) {
  return OpenRegular(path, O_RDONLY, true);
}

OpenedFile OpenOwnFileToAppend(const fs::path& path) {
  return OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, false);
}

OpenedFile OpenOwnFileToRewrite(const fs::path& path) {
  // Emptied only once it is known to be a regular file of its own: O_TRUNC would act first.
  OpenedFile opened = OpenRegular(path, O_WRONLY | O_CREAT, false);
  if (opened.file.is_open() && ::ftruncate(opened.file.fd(), 0) != 0) {
    opened.error = LastError();
    opened.file = OwnFile();
  }
  return opened;
}

std::error_code CheckOwnFile(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::error_code() : LastError();
  return RefusalOf(st);
}

std::error_code ReplaceOwnFile(const fs::path& path, std::span<const uint8_t> bytes,
                               const ReplaceOptions& options) {
  fs::path target = path;
  struct stat old {};
  bool exists = true;
  if (::lstat(path.c_str(), &old) != 0) {
    if (errno != ENOENT) return LastError();
    exists = false;
  } else if (S_ISLNK(old.st_mode)) {
    if (!options.through_link) return FileRefusal::SymbolicLink;
    if (std::error_code error = ResolveLink(path, target, old)) return error;
  }
  if (exists) {
    if (std::error_code refusal = RefusalOf(old)) return refusal;
    if ((old.st_mode & 0222) == 0) return FileRefusal::ReadOnly;
  }
  const fs::path temporary =
      target.parent_path() / (options.temporary_name.empty() ? target.filename().string() + ".tmp"
                                                             : std::string(options.temporary_name));
  ::unlink(temporary.c_str());  // left over from a run that was killed
  std::error_code error = WriteNewFile(temporary, bytes, exists ? &old : nullptr, options.durable);
  if (!error && std::rename(temporary.c_str(), target.c_str()) != 0) error = LastError();
  if (error) ::unlink(temporary.c_str());
  return error;
}

std::string FileErrorText(std::error_code error) {
  if (error.category() == FileRefusalCategory()) return error.message();
  const char* text = strerrordesc_np(error.value());
  return text ? text : "error " + std::to_string(error.value());
}

}  // namespace vorn
