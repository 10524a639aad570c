// SPDX-License-Identifier: GPL-2.0-or-later
// FDISK: the boot record for the current drive, saved as the sector image "!bs!".
#pragma once

namespace vorn {

struct Vorn;

// Builds the image from the capacity the last identification left and replaces "!bs!" in
// the current directory; the drive is not touched.
void FDISK(Vorn& v);

}  // namespace vorn
