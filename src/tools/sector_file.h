// SPDX-License-Identifier: GPL-2.0-or-later
// The files of the sector tools, moved a sector at a time through a descriptor that is closed
// when the object goes, so every way out of a command closes its file. Image files hold
// 16-bit words with the low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>

#include "device/own_file.h"

namespace vorn {

class SectorFile {
 public:
  SectorFile() = default;  // no file
  // A regular file or a disk, with its size taken now; anything else is no file.
  static SectorFile OpenForReading(const std::filesystem::path& path);
  // A destination, opened for writing but not yet emptied: a file of that name keeps its bytes
  // until StartReplacing (the transfer has begun), and one made here is removed by Discard.
  static SectorFile OpenDestination(const std::filesystem::path& path);
  // VORN's own capture file: created if missing, never through a link, regular files only.
  static SectorFile OpenForAppending(const std::filesystem::path& path);

  explicit operator bool() const { return file_.is_open(); }
  uint64_t SizeBytes() const { return size_; }  // as it was when opened for reading
  int fd() const { return file_.fd(); }
  // Empties a regular destination; a disk is written over in place.
  bool StartReplacing();
  // Closes a destination the transfer never started, removing it when it was made here.
  void Discard();
  // Exactly words.size() words, at most one sector; false on a read error or when the file
  // ends first. The file is read ahead a chunk at a time: a system call a sector is dear.
  bool ReadWords(std::span<uint16_t> words);
  // All the words, at most one sector; false when the file system did not take them all.
  bool WriteWords(std::span<const uint16_t> words);
  // The bytes the file system took (all of them unless it failed).
  size_t WriteBytes(std::span<const uint8_t> bytes);

 private:
  explicit SectorFile(OwnFile file) : file_(std::move(file)) {}
  bool ReadAhead(std::span<uint8_t> bytes);

  static constexpr size_t kReadAheadBytes = size_t{64} * 1024;
  OwnFile file_;
  std::unique_ptr<uint8_t[]> ahead_;  // what has been read and not yet taken
  size_t ahead_at_ = 0, ahead_end_ = 0;
  uint64_t size_ = 0;
  std::filesystem::path made_;  // the destination this object created, until it is started
};

}  // namespace vorn
