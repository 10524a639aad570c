// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/cp866_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(Cp866Text, PrintableBytesRoundTrip) {
  std::string printable;
  for (int b = 32; b < 256; ++b)
    if (b != 127) printable.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(printable)), printable);
  EXPECT_EQ(Cp866ToUtf8("\x01\x7F"), "☺⌂");  // control bytes show as their glyphs
  EXPECT_EQ(Utf8ToCp866("Да €"), "\x84\xA0 ");
}

}  // namespace
}  // namespace vorn
