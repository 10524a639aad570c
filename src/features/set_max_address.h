// SPDX-License-Identifier: GPL-2.0-or-later
// SET MAX ADDRESS: HPA's questions for a new maximum address (LBA or CHS form, soft until
// the next power-up or hard) and the command, and NHPA's permanent maximum.
#pragma once

#include <cstdint>

#include "device/identify.h"

namespace vorn {

struct Vorn;

// True when READ NATIVE MAX ADDRESS left the drive ready for SET MAX ADDRESS; otherwise says
// why not.
bool NativeMaxTaken(Vorn& v, const NativeMax& native);
// The questions and the command, once the native maximum has been read. SET MAX ADDRESS takes
// the form of the READ NATIVE MAX ADDRESS before it: 48-bit after the EXT read, which
// reaches the whole of a larger drive.
void ChangeMaxAddress(Vorn& v, const NativeMax& native);
// SET MAX ADDRESS to `address`, permanent; returns at once without waiting. `ext` gives the
// 48-bit form, SET MAX ADDRESS EXT (37h), which follows READ NATIVE MAX ADDRESS EXT; the
// 28-bit form takes an address below 2^28.
void SetMaxLba(Vorn& v, int64_t address, bool ext);

}  // namespace vorn
