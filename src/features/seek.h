// SPDX-License-Identifier: GPL-2.0-or-later
// SEEK as the mechanical commands issue it, and the far end they seek to.
#pragma once

#include <cstdint>

namespace vorn {

struct Vorn;

// The last LBA of the capacity IDENTIFY reported, or 0 for a drive without one.
uint32_t SeekTarget(const Vorn& v);
// SEEK (70h) to `lba` through the shared task-file writer; returns at once.
void IssueSeek(Vorn& v, uint32_t lba);

}  // namespace vorn
