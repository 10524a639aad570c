// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/sector_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <utility>

#include "device/data_phase.h"
#include "device/own_file.h"

namespace vorn {
namespace {

// Moves sector data between a file and 16-bit words through one owned descriptor. Reads go from
// ReadWords through ReadAhead, which serves them out of a larger buffer; writes go from WriteWords
// straight to WriteBytes. A destination passes through two stages: OpenDestination leaves existing
// bytes alone, then StartReplacing commits to the transfer or Discard backs out of it.
constexpr size_t kSectorBytes = 2 * kSectorWords;
// Where the processor keeps a word's low byte first, as the image does, words move as they are.
constexpr bool kLowByteFirst = std::endian::native == std::endian::little;

}  // namespace

// Opened without blocking: a FIFO with nobody at the other end must not hang the command.
SectorFile SectorFile::OpenForReading(const std::filesystem::path& path) {
  SectorFile file(OwnFile(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
  struct stat st {};
  // Only what has a size can be a source: a regular file or a disk.
  if (!file || ::fstat(file.file_.fd(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
    return SectorFile();
  if (S_ISBLK(st.st_mode)) {
    // For a disk st_size does not give the capacity, so the offset of its end does. The seek back
    // to 0 is needed, or the first read would start at the end.
    const off_t end = ::lseek(file.file_.fd(), 0, SEEK_END);
    if (end < 0 || ::lseek(file.file_.fd(), 0, SEEK_SET) != 0) return SectorFile();
    file.size_ = static_cast<uint64_t>(end);
  } else {
    file.size_ = static_cast<uint64_t>(st.st_size);
  }
  return file;
}

SectorFile SectorFile::OpenDestination(const std::filesystem::path& path) {
  constexpr int kWrite = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
  // O_EXCL makes creating the file and knowing that it is new a single step, so `made_` never
  // names a file that was there before.
  SectorFile file(OwnFile(::open(path.c_str(), kWrite | O_CREAT | O_EXCL, 0666)));
  if (file) {
    file.made_ = path;
    return file;
  }
  // Only an existing file is tried again, without O_CREAT or O_TRUNC, so its bytes survive the
  // opening.
  if (errno != EEXIST) return file;
  return SectorFile(OwnFile(::open(path.c_str(), kWrite)));
}

bool SectorFile::StartReplacing() {
  // Forgotten before anything can fail: from here on Discard closes the file but no longer removes
  // it.
  made_.clear();
  struct stat st {};
  if (::fstat(file_.fd(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) || ::ftruncate(file_.fd(), 0) == 0;
}

void SectorFile::Discard() {
  file_ = OwnFile();
  if (!made_.empty()) ::unlink(made_.c_str());
  made_.clear();
}

SectorFile SectorFile::OpenForAppending(const std::filesystem::path& path) {
  OpenedFile opened = OpenOwnFileToAppend(path);
  return SectorFile(std::move(opened.file));
}

bool SectorFile::ReadAhead(std::span<uint8_t> bytes) {
  if (!ahead_) ahead_ = std::make_unique<uint8_t[]>(kReadAheadBytes);
  for (size_t done = 0; done < bytes.size();) {
    // Refilled only when used up, so a request may span two chunks: if a read brings 700 bytes,
    // the second 512-byte sector takes the 188 left and 324 from the next read.
    if (ahead_at_ == ahead_end_) {
      const ssize_t n = file_.Read(std::span(ahead_.get(), kReadAheadBytes));
      if (n <= 0) return false;  // a read error, or the file ended first
      ahead_at_ = 0;
      ahead_end_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(bytes.size() - done, ahead_end_ - ahead_at_);
    std::copy_n(ahead_.get() + ahead_at_, n, bytes.data() + done);
    ahead_at_ += n;
    done += n;
  }
  return true;
}

bool SectorFile::ReadWords(std::span<uint16_t> words) {
  // The byte array of the fallback path below holds one sector and no more.
  if (words.size() > kSectorWords) return false;
  const size_t want = 2 * words.size();
  if constexpr (kLowByteFirst)
    return ReadAhead(std::span(reinterpret_cast<uint8_t*>(words.data()), want));
  std::array<uint8_t, kSectorBytes> bytes{};
  if (!ReadAhead(std::span(bytes.data(), want))) return false;
  // The low byte comes first: bytes 34h 12h make the word 1234h.
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return true;
}

bool SectorFile::WriteWords(std::span<const uint16_t> words) {
  if (words.size() > kSectorWords) return false;
  if constexpr (kLowByteFirst) {
    const std::span<const uint8_t> out(reinterpret_cast<const uint8_t*>(words.data()),
                                       2 * words.size());
    return WriteBytes(out) == out.size();
  }
  std::array<uint8_t, kSectorBytes> bytes{};
  for (size_t i = 0; i < words.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  const std::span<const uint8_t> out(bytes.data(), 2 * words.size());
  return WriteBytes(out) == out.size();
}

size_t SectorFile::WriteBytes(std::span<const uint8_t> bytes) {
  // The error code is dropped; callers see a failure as a count below bytes.size().
  std::error_code error;
  return file_.Write(bytes, error);
}

}  // namespace vorn
