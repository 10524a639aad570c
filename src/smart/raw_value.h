// SPDX-License-Identifier: GPL-2.0-or-later
// A SMART attribute's raw value as text, in one of the drive database's raw formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "smart/drive_database.h"

namespace vorn {

struct SmartAttribute;

// `byte_order` picks and orders the bytes that make the value (see AttributeDefinition);
// empty takes the format's own bytes. Temperatures read "34 (27-37)" when the raw value
// holds the lowest and highest, else "34", or "34 (b5 b4 b3 b2 b1)" when its other bytes
// are set but hold no plausible range.
std::string FormatRawValue(const SmartAttribute& a, RawFormat format, std::string_view byte_order);

}  // namespace vorn
