// SPDX-License-Identifier: GPL-2.0-or-later
// CX: the seek test, between the last LBA and LBA 0 until a seek fails or Esc.
#pragma once

namespace vorn {

struct Vorn;

void CX(Vorn& v);

}  // namespace vorn
