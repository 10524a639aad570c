// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up screen: the indicator legend, the frame headings and the tag line.
#pragma once

namespace vorn {

struct Vorn;

// Clears the screen, draws row 1, row 2 and row 25, clears StatusFlags and exit_requested,
// and leaves the text window on the command area with the cursor at its top-left.
void DrawStartupScreen(Vorn& v);

}  // namespace vorn
