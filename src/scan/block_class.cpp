// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/block_class.h"

#include "console/cp866.h"

namespace vorn {
namespace {

constexpr std::array<BlockClassInfo, kBlockClassCount> kClasses{{
    {R"(\07░)"_cp, 65, 5, '~', "", BlockTotal::None},
    {R"(\07▒)"_cp, 65, 6, '~', "", BlockTotal::None},
    {R"(\07▓)"_cp, 65, 7, '~', "", BlockTotal::None},
    {R"(\02█)"_cp, 65, 8, '\'', "", BlockTotal::None},
    {R"(\06█)"_cp, 65, 9, '-', " ! Brown label in (", BlockTotal::Warning},
    {R"(\12█)"_cp, 65, 10, '+', " ! Red label   in (", BlockTotal::Warning},
    {R"(\07?)", 70, 11, 0, " ! TIME ERROR  in (", BlockTotal::Error},
    {R"(\12x)", 70, 12, 0, " ! UNC  ERROR  in (", BlockTotal::Error},
    {R"(\13!)", 70, 13, 0, " ! ABRT ERROR  in (", BlockTotal::Error},
    {R"(\02S)", 70, 14, 0, " ! IDNF ERROR  in (", BlockTotal::Error},
    {R"(\06A)", 70, 15, 0, " ! AMNF ERROR  in (", BlockTotal::Error},
    {R"(\090)", 70, 16, 0, " ! T0NF ERROR  in (", BlockTotal::Error},
    {R"(\07*)", 70, 17, 0, " ! BBK  ERROR  in (", BlockTotal::Error},
}};

// Upper bounds (exclusive) of the good classes, in polls of 500 us.
constexpr std::array<int32_t, 5> kGoodBounds{6, 20, 50, 130, 300};

}  // namespace

const BlockClassInfo& ClassInfo(BlockClass c) {
  return kClasses[static_cast<size_t>(c)];
}

BlockClass GoodBlockClass(int32_t poll_count) {
  for (size_t i = 0; i < kGoodBounds.size(); ++i)
    if (poll_count < kGoodBounds[i]) return static_cast<BlockClass>(i);
  return BlockClass::Red;
}

}  // namespace vorn
