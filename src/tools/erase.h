// SPDX-License-Identifier: GPL-2.0-or-later
// AERASE and ERASE: zeroes over a range of sectors with WRITE SECTORS, one sector per command
// (slow mode) or up to 255, a track in CHS mode, per command (fast mode).
#pragma once

namespace vorn {

struct Vorn;

void AERASE(Vorn& v);
void ERASE(Vorn& v);

}  // namespace vorn
