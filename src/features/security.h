// SPDX-License-Identifier: GPL-2.0-or-later
// The security commands with the user password: set it, unlock with it, remove it.
#pragma once

namespace vorn {

struct Vorn;

void PWD(Vorn& v);     // SECURITY SET PASSWORD, level high
void UNLOCK(Vorn& v);  // SECURITY UNLOCK
void DISPWD(Vorn& v);  // SECURITY DISABLE PASSWORD

}  // namespace vorn
