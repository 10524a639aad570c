// SPDX-License-Identifier: GPL-2.0-or-later
// The indicator row's lights: one per status register bit and one per meaningful error
// register bit, each lit where its bit is set. Only attribute bytes change: the legend's
// characters stay and the cursor does not move.
#pragma once

#include <cstdint>

namespace vorn {

struct Console;

void PaintStatusLights(Console& c, uint8_t status);
void PaintErrorLights(Console& c, uint8_t error);  // bits 3 and 5 have no light

}  // namespace vorn
