// A drive's media: a sparse raw image, sector n at byte n x 512. Sectors never written read
// as zeros. The file (and its folder) is created only by the first write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace vorn::sim {

class Media {
 public:
  explicit Media(std::filesystem::path path) : path_(std::move(path)) {}
  ~Media();
  Media(const Media&) = delete;
  Media& operator=(const Media&) = delete;
  Media(Media&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_) { o.fd_ = -1; }

  void Read(uint32_t lba, std::span<uint16_t, 256> words);
  bool Write(uint32_t lba, std::span<const uint16_t, 256> words);
  const std::filesystem::path& path() const { return path_; }

 private:
  bool Open(bool create);
  std::filesystem::path path_;
  int fd_ = -1;
  bool tried_read_only_ = false;
};

}  // namespace vorn::sim
