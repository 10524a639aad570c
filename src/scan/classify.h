// SPDX-License-Identifier: GPL-2.0-or-later
// Classifying each timed block: the map character, the counters, the totals and the log lines.
#pragma once

#include "device/status_flags.h"

namespace vorn {

struct Vorn;

void ClearBlockCounters(Vorn& v);
// `drive` is what the drive showed when the block's wait ended.
void ClassifyBlock(Vorn& v, const StatusFlags& drive);

}  // namespace vorn
