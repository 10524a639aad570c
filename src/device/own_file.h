// SPDX-License-Identifier: GPL-2.0-or-later
// The files VORN names itself (vorn.cfg, vorn.log, drive.log, vo_scan.id, vorn_rx.buf,
// VORN.HLP, "!bs!" and the temporary files beside them), opened so that nothing found under
// those names can stall VORN or turn its writes elsewhere: never blocking (a FIFO or a device
// there is refused, not waited on), regular files only, and never through a symbolic link
// where VORN appends, truncates or creates (in a folder others can write to, a planted link
// would make root write where it points). Reading may follow a link: it changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <sys/types.h>

#include "device/unique_fd.h"

namespace vorn {

// Why a file was refused, beside the system's own errno codes (a folder is is_a_directory).
enum class FileRefusal : int { SymbolicLink = 1, NotRegularFile, ReadOnly };
const std::error_category& FileRefusalCategory();
inline std::error_code make_error_code(FileRefusal r) {
  return {static_cast<int>(r), FileRefusalCategory()};
}

}  // namespace vorn

template <>
struct std::is_error_code_enum<vorn::FileRefusal> : std::true_type {};

namespace vorn {

// An open file, closed with the object.
class OwnFile {
 public:
  OwnFile() = default;
  explicit OwnFile(int fd) : fd_(fd) {}

  bool is_open() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  // The descriptor, now the caller's to close.
  int Release() { return fd_.Release(); }
  // The bytes the file system took: all of them, or those before the error left in `error`.
  size_t Write(std::span<const uint8_t> bytes, std::error_code& error);
  // All of `bytes`, or the error that stopped it.
  std::error_code Write(std::span<const uint8_t> bytes);
  std::error_code Write(std::string_view text);
  // Up to `bytes.size()` bytes; fewer only at the end of the file. The count, or -1 on error.
  ssize_t Read(std::span<uint8_t> bytes);
  // The rest of the file; file_too_large (and nothing read) when it holds more than `limit`
  // bytes, however the size changes while it is read.
  std::error_code ReadAll(std::string& text, size_t limit = SIZE_MAX);
  // Closes it; a late write error shows here.
  std::error_code Close();

 private:
  UniqueFd fd_;
};

struct OpenedFile {
  OwnFile file;
  std::error_code error;  // why `file` is not open
};

// For reading; a link is followed. A missing file gives no_such_file_or_directory.
OpenedFile OpenOwnFileToRead(const std::filesystem::path& path);
// For appending at its end, created when missing (vorn.log).
OpenedFile OpenOwnFileToAppend(const std::filesystem::path& path);
// Emptied for writing anew, created when missing (drive.log, vo_scan.id, vorn_rx.buf).
OpenedFile OpenOwnFileToRewrite(const std::filesystem::path& path);
// What stands under the name, without opening it: nothing (an empty code) for a regular
// file or for no file at all, else the refusal.
std::error_code CheckOwnFile(const std::filesystem::path& path);

struct ReplaceOptions {
  // The temporary file's name beside the file; empty takes the file's name and ".tmp".
  std::string_view temporary_name;
  // A link at the name is followed and its target rewritten in the target's own folder
  // (vorn.cfg may be kept elsewhere); otherwise a link is refused.
  bool through_link = false;
  // Flushed to the disk before the rename, so that a crash cannot leave an empty file.
  bool durable = true;
};

// Replaces the file with `bytes` all at once: the temporary file is created exclusively (one
// left by a killed run is removed first), written, and renamed over the file. The new file
// keeps the old one's permissions and, where allowed, its owner. A file without any write
// permission is kept as it is (ReadOnly), and so is anything that is not a regular file. On
// failure the file is as it was and no temporary file is left.
std::error_code ReplaceOwnFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                               const ReplaceOptions& options = {});

// The reason in the system's own English words ("No space left on device", "Is a symbolic
// link"), whatever the locale.
std::string FileErrorText(std::error_code error);

}  // namespace vorn
