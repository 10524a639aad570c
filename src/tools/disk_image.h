// SPDX-License-Identifier: GPL-2.0-or-later
// FF and TOF: a file written to a range of sectors, and a range of sectors saved as a raw
// image file, one sector per command.
#pragma once

namespace vorn {

struct Vorn;

void FF(Vorn& v);
void TOF(Vorn& v);

}  // namespace vorn
