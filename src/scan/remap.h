// SPDX-License-Identifier: GPL-2.0-or-later
// Repairing the sector a failed block reports: read it, write it twice with BBh, verify it.
// A write to a sector the drive can reallocate makes it reallocate; the engine then scans the
// block again.
#pragma once

#include <array>
#include <cstdint>

#include "device/status_flags.h"

namespace vorn {

struct Vorn;

inline constexpr uint16_t kRemapFillWord = 0xBBBB;
inline constexpr uint8_t kMaxRemapAttempts = 3;

void RemapBlock(Vorn& v);
void IssueRemapCommand(Vorn& v, uint8_t command);
bool RemapRead(Vorn& v);
// Whether the drive took the sector's data, and what it showed once the write was over.
struct RemapWriteEnd {
  bool accepted = false;
  StatusFlags drive;
};
RemapWriteEnd RemapWrite(Vorn& v, uint8_t command);
bool RemapVerify(Vorn& v);

}  // namespace vorn
