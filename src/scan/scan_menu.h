// SPDX-License-Identifier: GPL-2.0-or-later
// The scan parameters menu: a movable text window over the settings, with five number prompts.
#pragma once

namespace vorn {

struct Vorn;

// True when the user finished with F4 or Ctrl+Enter (the settings are then saved), false for Esc.
bool RunScanMenu(Vorn& v);

}  // namespace vorn
