// SPDX-License-Identifier: GPL-2.0-or-later
#include "partition/boot_record.h"

#include <algorithm>

#include "partition/boot_code.h"

namespace vorn {
namespace {

// Lays out a master boot record in memory from a sector count alone: the loader, one partition
// entry behind it and the closing signature. The other three entries stay zero, which marks them
// unused.
constexpr size_t kFirstEntry = 446;
constexpr uint8_t kActive = 0x80;
constexpr uint8_t kFat32Lba = 0x0C;
constexpr uint32_t kLastChsCylinder = 1023;  // the CHS fields hold ten bits

void PutLittleEndian32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<SectorImage> BuildBootRecord(uint32_t total_sectors) {
  // Rounds down, so sectors after the last whole cylinder stay unpartitioned.
  const uint32_t cylinders = total_sectors / kSectorsPerCylinder;
  if (cylinders == 0) return std::nullopt;
  // Two cylinders, 32130 sectors, give 32067.
  const uint32_t size = cylinders * kSectorsPerCylinder - kPartitionStart;
  const uint32_t end_cylinder = std::min(cylinders - 1, kLastChsCylinder);

  SectorImage image{};
  std::ranges::copy(BootCode(), image.begin());
  uint8_t* entry = image.data() + kFirstEntry;
  entry[0] = kActive;
  entry[1] = 1;  // start head 1, sector 1, cylinder 0: the second track
  entry[2] = 1;
  entry[3] = 0;
  entry[4] = kFat32Lba;
  entry[5] = 254;  // end head, sector 63 of the end cylinder
  // Cylinder bits 8-9 go above the six sector bits: 1023 gives 63 + 3 * 64 = 255, and 255 in the
  // next byte.
  entry[6] = static_cast<uint8_t>(63 + (end_cylinder >> 8) * 64);
  entry[7] = static_cast<uint8_t>(end_cylinder & 0xFF);
  PutLittleEndian32(entry + 8, kPartitionStart);
  PutLittleEndian32(entry + 12, size);
  image[510] = 0x55;
  image[511] = 0xAA;
  return image;
}

}  // namespace vorn
