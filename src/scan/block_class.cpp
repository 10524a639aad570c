// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/block_class.h"

#include "console/cp866.h"

namespace vorn {
namespace {

// Holds what each block class shows, counts and logs, and picks the class of a good block from its
// poll count. The rows are indexed by the value of BlockClass, so they must stay in the enum's
// order. MapCharacter adapts a row's glyph to the terminal.
constexpr std::array<BlockClassInfo, kBlockClassCount> kClasses{{
    {R"(\07░)"_cp, '.', 0, 65, 5, '~', "", BlockTotal::None},
    {R"(\07▒)"_cp, ':', 0, 65, 6, '~', "", BlockTotal::None},
    {R"(\07▓)"_cp, '=', 0, 65, 7, '~', "", BlockTotal::None},
    {R"(\02█)"_cp, '+', 0, 65, 8, '\'', "", BlockTotal::None},
    {R"(\06█)"_cp, '%', '%', 65, 9, '-', " ! Brown label in (", BlockTotal::Warning},
    {R"(\12█)"_cp, '#', '#', 65, 10, '+', " ! Red label   in (", BlockTotal::Warning},
    {R"(\07?)", '?', 0, 70, 11, 0, " ! TIME ERROR  in (", BlockTotal::Error},
    {R"(\12x)", 'x', 0, 70, 12, 0, " ! UNC  ERROR  in (", BlockTotal::Error},
    {R"(\13!)", '!', 0, 70, 13, 0, " ! ABRT ERROR  in (", BlockTotal::Error},
    {R"(\02S)", 'S', 0, 70, 14, 0, " ! IDNF ERROR  in (", BlockTotal::Error},
    {R"(\06A)", 'A', 0, 70, 15, 0, " ! AMNF ERROR  in (", BlockTotal::Error},
    {R"(\090)", '0', 0, 70, 16, 0, " ! T0NF ERROR  in (", BlockTotal::Error},
    {R"(\07*)", '*', 0, 70, 17, 0, " ! BBK  ERROR  in (", BlockTotal::Error},
}};

// Upper bounds (exclusive) of the good classes, in polls of 500 us.
constexpr std::array<int32_t, 5> kGoodBounds{6, 20, 50, 130, 300};

}  // namespace

const BlockClassInfo& ClassInfo(BlockClass c) {
  return kClasses[static_cast<size_t>(c)];
}

std::string MapCharacter(BlockClass c, const Display& display) {
  const BlockClassInfo& info = ClassInfo(c);
  if (display.glyphs && display.colours) return std::string(info.map_character);
  // The markup is a colour code and one CP866 character.
  std::string text(info.map_character.substr(0, info.map_character.size() - 1));
  // Without glyphs the plain character serves, with or without colours. With glyphs but no
  // colours, a class whose mono character is 0 keeps its own glyph.
  if (!display.glyphs)
    text += info.plain_character;
  else
    text += info.mono_character ? info.mono_character : info.map_character.back();
  return text;
}

// The bounds are exclusive: 5 polls are Fastest, 6 are Fast, and 300 or more are Red. The time-out
// is not looked at here; ClassifyBlock tests it first.
BlockClass GoodBlockClass(int32_t poll_count) {
  for (size_t i = 0; i < kGoodBounds.size(); ++i)
    if (poll_count < kGoodBounds[i]) return static_cast<BlockClass>(i);
  return BlockClass::Red;
}

}  // namespace vorn
