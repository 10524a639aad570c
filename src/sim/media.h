// SPDX-License-Identifier: GPL-2.0-or-later
// A drive's media: a sparse raw image, sector n at byte n x 512, of any size the file system
// takes. Sectors never written read as zeros. The file (and its folder) is created only by
// the first write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace vorn::sim {

class Media {
 public:
  explicit Media(std::filesystem::path path) : path_(std::move(path)) {}
  ~Media();
  Media(const Media&) = delete;
  Media& operator=(const Media&) = delete;

  void Read(uint64_t lba, std::span<uint16_t, 256> words);
  bool Write(uint64_t lba, std::span<const uint16_t, 256> words);
  const std::filesystem::path& path() const { return path_; }

 private:
  bool Open(bool create);
  bool Cached(uint64_t lba) const { return lba - cache_first_ < cache_sectors_; }

  std::filesystem::path path_;
  int fd_ = -1;
  bool tried_read_only_ = false;
  // Reads go through an aligned window of sectors, so a streaming read costs one system
  // call per window instead of one per sector. Writes keep the window current.
  static constexpr uint32_t kWindowSectors = 128;
  std::vector<uint8_t> cache_;
  uint64_t cache_first_ = 0;
  uint32_t cache_sectors_ = 0;
};

}  // namespace vorn::sim
