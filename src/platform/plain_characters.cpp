// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/plain_characters.h"

#include <string_view>

namespace vorn {
namespace {

// B3h-DAh: the box-drawing characters, double lines drawn as single ones.
constexpr std::string_view kLines = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(kLines.size() == 0xDA - 0xB3 + 1);

constexpr std::string_view kCyrillic = "ABVGDEZZIJKLMNOPRSTUFHCCSS'Y'EUA";
static_assert(kCyrillic.size() == 32);
// F0h-FFh: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ and the no-break space.
constexpr std::string_view kTail = "EeEeIiUuo..vN** ";
static_assert(kTail.size() == 16);

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

char LineDrawingLetter(uint8_t cp866) {
  if (cp866 < 0xB3 || cp866 > 0xDA) return 0;
  return kLines[cp866 - 0xB3];
}

char PlainAscii(uint8_t cp866) {
  if (cp866 >= 0x20 && cp866 < 0x7F) return static_cast<char>(cp866);
  if (cp866 == 0) return ' ';
  if (cp866 < 0x80) return '?';  // the glyphs of the control codes and of 7Fh
  if (cp866 < 0xA0) return kCyrillic[cp866 - 0x80];
  if (cp866 < 0xB0) return Lower(kCyrillic[cp866 - 0xA0]);
  if (cp866 >= 0xE0 && cp866 < 0xF0) return Lower(kCyrillic[cp866 - 0xE0 + 16]);
  if (cp866 >= 0xF0) return kTail[cp866 - 0xF0];
  switch (cp866) {
    case 0xB0:
      return '.';
    case 0xB1:
      return ':';
    case 0xB2:
      return '=';
    default:
      break;
  }
  if (const char letter = LineDrawingLetter(cp866)) {
    // What a terminal without a line-drawing set shows for the line.
    if (letter == 'q') return '-';
    if (letter == 'x') return '|';
    return '+';
  }
  return '#';  // the blocks DBh-DFh
}

}  // namespace vorn
