// SPDX-License-Identifier: GPL-2.0-or-later
// Reading on inside a failed block of the read scan: a read command stops at the first bad
// sector, so one failed block names one bad sector whatever else in it is bad. From the sector
// after it to the block's end the block is read again, and again after each further failure,
// so that a block of n bad sectors is known after n + 1 commands. For the report only: the
// block's class, time, log lines and map stay those of its own command.
#pragma once

namespace vorn {

struct Vorn;

// Bad sectors in a row after which the rest of a block is left unknown: a damaged area, where
// each further command may take the whole time-out.
inline constexpr int kReadOnBadRun = 16;

// Reads on inside the block just classified when it failed at a sector of its own, the scan
// reads and does not remap, and the report is kept. Each command has the block's time limit;
// it stops at a time-out, after kReadOnBadRun bad sectors in a row, or once it has taken the
// scan's time-out in all, the rest of the block staying unknown. False when the user pressed
// Esc between its commands.
bool ReadOnInFailedBlock(Vorn& v);

}  // namespace vorn
