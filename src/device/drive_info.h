// What the last successful IDENTIFY DEVICE said about the drive.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorn {

struct DriveInfo {
  std::array<uint16_t, 256> identify{};
  std::string model;
  int32_t cylinders = 0;
  uint16_t heads = 0;
  uint16_t sectors = 0;
  int32_t lba_capacity = 0;
  int32_t size_mb = 0;
};

}  // namespace vorn
