// SPDX-License-Identifier: GPL-2.0-or-later
// RX: whatever the current device offers through its data register while it holds DRQ,
// echoed and appended to vorn_rx.buf.
#pragma once

namespace vorn {

struct Vorn;

void RX(Vorn& v);

}  // namespace vorn
