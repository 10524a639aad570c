// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/text.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/console_harness.h"

namespace vorn {
namespace {

TEST(Text, IntAndTwoDigitTexts) {
  EXPECT_EQ(IntToText(-1), "-1");
  EXPECT_EQ(IntToText(0), "0");
  // The one value whose positive counterpart does not fit in 32 bits, so negating it first would
  // overflow.
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(TwoDigitText(0), "00");
  EXPECT_EQ(TwoDigitText(5), "05");
  EXPECT_EQ(TwoDigitText(42), "42");
  // Two digits are the least width, not a limit: a longer number is not cut.
  EXPECT_EQ(TwoDigitText(123), "123");
  EXPECT_EQ(TimeText({7, 3, 9, 4}), "07:03:09.04");
  EXPECT_EQ(TimeText({23, 59, 59, 99}), "23:59:59.99");
  test::ConsoleHarness h({7, 3, 9, 4});
  EXPECT_EQ(TimeText(h.con), "07:03:09.04");  // the clock's time now
}

// The padding is half the free columns, rounded down, plus one: 10 characters in 20 columns get 10
// / 2 + 1 = 6 blanks, and 20 in 43 get 11 + 1 = 12. With fewer than two columns free, or a width
// below the length, the text comes back unchanged.
TEST(Text, CenterTextPadsOnlyWhenTwoColumnsAreLeft) {
  const std::string ten = "0123456789";
  EXPECT_EQ(CenterText(ten, 20), std::string(6, ' ') + ten);
  EXPECT_EQ(CenterText(ten, 11), ten);
  EXPECT_EQ(CenterText(ten, 10), ten);
  EXPECT_EQ(CenterText(ten, 0), ten);
  EXPECT_EQ(CenterText(ten, 12), "  " + ten);
  EXPECT_EQ(CenterText(std::string(20, 'x'), 43), std::string(12, ' ') + std::string(20, 'x'));
  EXPECT_EQ(CenterText("", 4), "   ");
  EXPECT_EQ(CenterText(R"(\15ab)", 10), std::string(3, ' ') + R"(\15ab)");  // codes count
}

struct ToIntCase {
  const char* name;
  std::string_view text;
  std::optional<int32_t> value;
};

class TextToIntTable : public testing::TestWithParam<ToIntCase> {};

// The text is printed in quotes on failure, so that blanks at either end can be seen.
TEST_P(TextToIntTable, Converts) {
  EXPECT_EQ(TextToInt(GetParam().text), GetParam().value) << "'" << GetParam().text << "'";
}

// Accepted are leading blanks, then one optional sign, then an optional $ for hex, then digits up
// to the very end of the text. The range applies to the signed value: $80000000 is one too many,
// while -$80000000 is exactly INT32_MIN. Anything else gives nullopt rather than a partial number
// or a wrapped one.
INSTANTIATE_TEST_SUITE_P(
    Text, TextToIntTable,
    testing::Values(
        ToIntCase{"LeadingBlanksAndMinus", "  -12", -12}, ToIntCase{"HexLowerCase", "$ff", 255},
        ToIntCase{"HexUpperCase", "$FF", 255}, ToIntCase{"NegativeHex", "-$10", -16},
        ToIntCase{"Plus", "+7", 7}, ToIntCase{"Zero", "0", 0},
        ToIntCase{"Int32Max", "2147483647", INT32_MAX},
        ToIntCase{"Int32Min", "-2147483648", INT32_MIN},
        ToIntCase{"HexInt32Max", "$7FFFFFFF", INT32_MAX},
        ToIntCase{"HexInt32Min", "-$80000000", INT32_MIN},
        ToIntCase{"LongLeadingZeros", "000000000000000000042", 42},
        ToIntCase{"AboveInt32Max", "2147483648", std::nullopt},
        ToIntCase{"HexAboveInt32Max", "$80000000", std::nullopt},
        ToIntCase{"FarTooLarge", "99999999999999999999", std::nullopt},
        ToIntCase{"TrailingLetters", "12abc", std::nullopt},
        ToIntCase{"InnerBlank", "1 2", std::nullopt},
        ToIntCase{"TrailingBlank", "12 ", std::nullopt}, ToIntCase{"Empty", "", std::nullopt},
        ToIntCase{"OnlyBlanks", "   ", std::nullopt}, ToIntCase{"LoneMinus", "-", std::nullopt},
        ToIntCase{"LoneDollar", "$", std::nullopt}, ToIntCase{"MinusDollar", "-$", std::nullopt},
        ToIntCase{"HexBadDigit", "$g", std::nullopt},
        ToIntCase{"HexWithoutDollar", "ff", std::nullopt},
        ToIntCase{"DoubleMinus", "--1", std::nullopt},
        ToIntCase{"LeadingTab", "\t1", std::nullopt}),
    test::CaseName());

// Sector numbers take the same text and reach 48 bits; every other number keeps 32.
TEST(Text, SectorNumbersReach48Bits) {
  // The limit is the same on both sides of zero in decimal and hex: twelve F digits are 2^48 - 1,
  // and $1000000000000 is the first value refused.
  const struct {
    std::string_view text;
    std::optional<int64_t> value;
  } cases[] = {
      {"281474976710655", 281'474'976'710'655},  // 2^48 - 1
      {"$FFFFFFFFFFFF", 281'474'976'710'655},
      {"-281474976710655", -281'474'976'710'655},
      {"  300000000", 300'000'000},
      {"-5", -5},
      {"281474976710656", std::nullopt},
      {"$1000000000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"12abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToSector(c.text), c.value) << "'" << c.text << "'";
  // This would do as a sector number but is above INT32_MAX, so the 32-bit conversion must refuse
  // it and not cut it down.
  EXPECT_EQ(TextToInt("300000000000"), std::nullopt);
  EXPECT_EQ(IntToText(int64_t{281'474'976'710'655}), "281474976710655");
}

TEST(Text, UpperCaseTouchesOnlyLatinLetters) {
  // The { directly follows z in the character table, so it catches a range check that goes one too
  // far.
  EXPECT_EQ(UpperCaseText("smart data 1\\z{"), "SMART DATA 1\\Z{");
  EXPECT_EQ(UpperCaseText("\xA0\xE0\x80"), "\xA0\xE0\x80");  // CP866 а, р, А
}

}  // namespace
}  // namespace vorn
