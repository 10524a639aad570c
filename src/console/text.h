// SPDX-License-Identifier: GPL-2.0-or-later
// Small text routines used to build messages and to read typed numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/machine_parts.h"

namespace vorn {

struct Console;

std::string IntToText(int64_t value);
std::string TwoDigitText(uint16_t value);
std::string TimeText(const TimeOfDay& time);  // hh:mm:ss.cc
std::string TimeText(Console& c);             // the time of day now, as above
// The text padded with leading blanks to `width` characters; a longer text stays whole.
std::string RightAligned(std::string_view text, size_t width);
std::string CenterText(std::string_view text, uint8_t width);
// Decimal or $hex, optional sign, leading blanks only; nullopt when not a signed 32-bit number.
std::optional<int32_t> TextToInt(std::string_view text);
// The highest sector number 48-bit addressing names.
inline constexpr int64_t kMaxSectorNumber = (int64_t{1} << 48) - 1;
// The same reading for a sector number (typed, or kept in vorn.cfg): nullopt beyond
// -kMaxSectorNumber to kMaxSectorNumber.
std::optional<int64_t> TextToSector(std::string_view text);
std::string UpperCaseText(std::string_view text);  // a-z only; CP866 letters unchanged

}  // namespace vorn
