// SPDX-License-Identifier: GPL-2.0-or-later
// The first step of every headless run: select the device, make sure a drive answers, and
// identify and initialise it as I does.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

struct Vorn;

inline constexpr uint16_t kFirstDevice = 1, kLastDevice = 10;

// Empty when the drive is identified (and, with `initialise`, initialised); else why not.
std::string StartDrive(Vorn& v, uint16_t number, bool initialise);

}  // namespace vorn
