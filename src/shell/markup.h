// Colour markup output: a backslash and one or two digits select the text colour.
#pragma once

#include <string_view>

namespace vorn {

struct Vorn;

void PrintMarkup(Vorn& v, std::string_view text);
// Parses like PrintMarkup, but every colour code selects black (highlighted menu lines).
void PrintMarkupBlack(Vorn& v, std::string_view text);
// Sets the text colour and clears from the cursor to the end of the row.
void ColorClearToEol(Vorn& v, int color);

}  // namespace vorn
