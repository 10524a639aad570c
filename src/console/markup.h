// SPDX-License-Identifier: GPL-2.0-or-later
// Colour markup output: a backslash and one or two digits select the text colour.
#pragma once

#include <string_view>

namespace vorn {

struct Console;

void PrintMarkup(Console& c, std::string_view text);
// Parses like PrintMarkup, but every colour code selects black (highlighted menu lines).
void PrintMarkupBlack(Console& c, std::string_view text);
// Carriage return and line feed, plain output.
void LineBreak(Console& c);
// Sets the text colour and clears from the cursor to the end of the row.
void ColorClearToEol(Console& c, int color);

}  // namespace vorn
