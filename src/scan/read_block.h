// SPDX-License-Identifier: GPL-2.0-or-later
// The read scan's block: READ SECTORS issued, each sector's data drained as the drive offers
// it, the whole block timed as the verify scan times its block.
#pragma once

#include "device/status_flags.h"

namespace vorn {

struct Vorn;

// Drains the block just issued and sets the run's poll count to what 500 us polls over the
// same time would count: more than the block limit when the drive neither finished nor
// offered a sector in time, or dropped DRQ before the last sector. Returns the status the
// block ended with; a drive left busy or asking for data is ended by a soft reset.
StatusFlags TimeReadBlock(Vorn& v);

}  // namespace vorn
