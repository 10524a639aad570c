// SPDX-License-Identifier: GPL-2.0-or-later
// ID: the current drive's identification, shown in the command area, on row 2 and on the
// status row.
#pragma once

#include <string_view>

#include "device/waits.h"

namespace vorn {

struct Vorn;

bool ID(Vorn& v);  // true when identification succeeded

// How ID and the maximum-address commands report a wait that did not complete; empty for
// Completed.
std::string_view WaitFailureText(WaitResult result);

}  // namespace vorn
