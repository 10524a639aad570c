// SPDX-License-Identifier: GPL-2.0-or-later
// The master boot record that FDISK builds: the loader and one active FAT32 (LBA) partition
// over every whole cylinder of the translated geometry of 255 heads and 63 sectors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vorn {

inline constexpr uint32_t kSectorsPerCylinder = 255 * 63;  // 16065
inline constexpr uint32_t kPartitionStart = 63;            // the first track stays outside

using SectorImage = std::array<uint8_t, 512>;

// The sector image for a drive of `total_sectors` LBA sectors; nullopt below one cylinder,
// where no partition fits.
std::optional<SectorImage> BuildBootRecord(uint32_t total_sectors);

}  // namespace vorn
