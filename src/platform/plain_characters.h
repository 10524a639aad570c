// SPDX-License-Identifier: GPL-2.0-or-later
// CP866 on a terminal without its box and shade characters: lines through the terminal's
// line-drawing set (VT100's alternate character set, as ncurses names its letters), everything
// else outside ASCII as the nearest ASCII character.
#pragma once

#include <cstdint>

namespace vorn {

// The line-drawing letter ('q' a horizontal line, 'l' the upper left corner ...) for a single
// or double box-drawing character, or 0 for any other byte.
char LineDrawingLetter(uint8_t cp866);

// An ASCII character for every other byte: the shades as '.', ':', '=' and '#', Cyrillic
// transliterated, the rest as the nearest sign. ASCII stays as it is.
char PlainAscii(uint8_t cp866);

}  // namespace vorn
