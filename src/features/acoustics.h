// SPDX-License-Identifier: GPL-2.0-or-later
// AAM: the drive's acoustic management level, changed with single keys while it seeks.
#pragma once

namespace vorn {

struct Vorn;

void AAM(Vorn& v);

}  // namespace vorn
