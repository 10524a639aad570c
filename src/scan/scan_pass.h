// SPDX-License-Identifier: GPL-2.0-or-later
// One pass of the scan over the range, in LBA or CHS blocks, and the timing of each block.
#pragma once

#include "device/status_flags.h"

namespace vorn {

struct Vorn;

// False when the user pressed Esc during its waits.
bool SeekBeforePass(Vorn& v);
// Logs and prints the break-off of a pass.
void ReportPassBreak(Vorn& v);
// False when the user broke the pass off with Esc.
bool RunLbaPass(Vorn& v);
bool RunChsPass(Vorn& v);
void ComputeLbaBlock(Vorn& v);
// Polls the block's command until BSY clears or the limit; returns the status it ended with.
StatusFlags TimeBlock(Vorn& v);

}  // namespace vorn
