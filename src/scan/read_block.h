// SPDX-License-Identifier: GPL-2.0-or-later
// The read scan's block: READ SECTORS issued, each sector's data drained as the drive offers
// it, the whole block timed as the verify scan times its block.
#pragma once

#include <cstdint>

#include "device/status_flags.h"

namespace vorn {

struct Vorn;

// How a read command just issued ended: its status, how long it took, and whether it ended
// without the drive's word (BSY past `limit_us`, or DRQ dropped before the last sector).
struct ReadDrain {
  StatusFlags flags;
  uint64_t elapsed_us = 0;
  bool broken = false;
};

// Takes the `count` sectors of the read command just issued from the data register as the
// drive offers them, the failing one too, polling every 500 us; stops at ERR.
ReadDrain DrainReadCommand(Vorn& v, uint32_t count, uint64_t limit_us);

// Drains the block just issued and sets the run's poll count to what 500 us polls over the
// same time would count: more than the block limit when the drive neither finished nor
// offered a sector in time, or dropped DRQ before the last sector. Returns the status the
// block ended with; a drive left busy or asking for data is ended by a soft reset.
StatusFlags TimeReadBlock(Vorn& v);

// The block limit in microseconds: its polls of 500 us.
uint64_t ReadBlockLimitUs(const Vorn& v);

}  // namespace vorn
