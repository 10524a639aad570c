// SPDX-License-Identifier: GPL-2.0-or-later
// The IDENTIFY words a drive ships with, and the state they record: a real drive's dump with
// the bench's keys written over the words they describe, or words built from the description.
#pragma once

#include <array>
#include <cstdint>

#include "sim/drive_description.h"
#include "sim/drive_state.h"

namespace vorn::sim {

using IdentifyBlock = std::array<uint16_t, 256>;

// Writes the keys the bench set in `given` (model, serial, firmware, geometry, capacity,
// features) over the words of a dump that they describe.
void WriteBenchKeys(IdentifyBlock& words, const DriveDescription& given);
// The feature sets (kFeat* bits) the words say the drive supports.
uint8_t FeaturesInIdentify(const IdentifyBlock& words);
// Words 100-103 as they stand.
uint64_t CapacityWords48(const IdentifyBlock& words);
// The LBA sectors the words give: words 100-103 on a drive with 48-bit addressing (word 83
// bit 10) when they hold more, else words 60-61 (at most 0FFFFFFFh).
uint64_t CapacityInIdentify(const IdentifyBlock& words);
// The words of a drive at its first power-on, before its state is applied: the dump with the
// keys over it, or the words built from a resolved description.
IdentifyBlock ShippedIdentify(const DriveDescription& desc);
// SMART on or off, security enabled and its level, the acoustic level, as the words say.
DriveState StateInIdentify(const IdentifyBlock& words);

}  // namespace vorn::sim
