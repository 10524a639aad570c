// SPDX-License-Identifier: GPL-2.0-or-later
// The thirteen classes a scanned block can fall in, with what each shows, counts and logs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace vorn {

enum class BlockClass : uint8_t {
  Fastest,
  Fast,
  Medium,
  Slow,
  Brown,
  Red,
  Time,
  Unc,
  Abrt,
  Idnf,
  Amnf,
  T0nf,
  Bbk,
};
inline constexpr int kBlockClassCount = 13;

enum class BlockTotal : uint8_t { None, Warning, Error };

struct BlockClassInfo {
  std::string_view map_character;  // colour markup, CP866
  char plain_character;            // on a terminal without the shades: ASCII of its own
  char mono_character;             // without colours, where the glyph is another's: 0 none
  int counter_column, counter_row;
  char drive_log;               // 0: nothing written to drive.log
  std::string_view log_prefix;  // empty: nothing logged
  BlockTotal total;
};

const BlockClassInfo& ClassInfo(BlockClass c);

// The class's map character as colour markup, as the terminal can show it: the glyph as
// above, else a character that no other class has (the legend shows the same one).
std::string MapCharacter(BlockClass c, const Display& display);

// The class of a good block (no ERR, within the time-out) by its poll count: the first class
// whose upper bound the count is below.
BlockClass GoodBlockClass(int32_t poll_count);

}  // namespace vorn
