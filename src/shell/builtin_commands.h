// SPDX-License-Identifier: GPL-2.0-or-later
// The commands that belong to the shell itself.
#pragma once

namespace vorn {

struct Vorn;

void EXIT(Vorn& v);  // the loop ends after this turn
void CLS(Vorn& v);   // clears the command area only
void COPY(Vorn& v);  // COPY and C: the unit is retired; says so

}  // namespace vorn
