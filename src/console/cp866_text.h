// SPDX-License-Identifier: GPL-2.0-or-later
// Run-time conversion between UTF-8 and CP866 text (the _cp literal does it at compile time).
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Characters with no CP866 byte are dropped; invalid UTF-8 bytes too.
std::string Utf8ToCp866(std::string_view utf8);
// Every byte as its screen glyph, 0-31 and 127 included (0 reads as a blank).
std::string Cp866ToUtf8(std::string_view cp866);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vorn
