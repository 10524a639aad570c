// SPDX-License-Identifier: GPL-2.0-or-later
// The host protected area commands: the native maximum address, a new maximum, and the whole
// drive given back.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/identify.h"

namespace vorn {

struct Vorn;

// RHPA: identifies the drive, then reads and shows its native maximum address.
void RHPA(Vorn& v);
// HPA: asks for a new maximum address (soft or hard, LBA or CHS form) and sets it.
void HPA(Vorn& v);
// NHPA: sets the native maximum address again as the permanent maximum.
void NHPA(Vorn& v);

inline constexpr std::string_view kNoHpaText = R"(\07This drive not supporting HPA!)";
inline constexpr std::string_view kLockedText = R"(\12The drive is locked: UNLOCK it first.)";
// Word 128 of the last identification says the drive is locked (every HPA command runs I).
bool DriveIsLocked(const Vorn& v);

// The line that tells what READ NATIVE MAX ADDRESS gave; true when it gave an address.
bool ReportNativeMax(Vorn& v, const NativeMax& native);
// RHPA's steps, returning what the drive said.
NativeMax ShowNativeMax(Vorn& v);

}  // namespace vorn
