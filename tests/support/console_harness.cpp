// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/console_harness.h"

#include <gtest/gtest.h>

#include "console/cp866_text.h"

namespace vorn::test {

// Feeds scripted keys to the code under test and turns screen cells back into text and colours.
// Reads are counted from 1, and a callback set for a read runs before its key is taken, so it sees
// the screen as it was while waiting.
uint8_t WatchedKeyboard::ReadKey() {
  const auto it = before_read.find(++reads_);
  if (it != before_read.end()) it->second();
  return keys_.ReadKey();
}

ScreenAndKeys::ScreenAndKeys(TimeOfDay start) : clock(start) {
  keys.SetExhaustedHandler([] {
    // ADD_FAILURE alone would return into the blocking read; the throw is what gets out of it.
    ADD_FAILURE() << "a blocking key read found the script used up";
    throw BlockingReadWithNoKeys{};
  });
}

void ScreenAndKeys::Type(std::string_view utf8, uint64_t due_us) {
  keys.PushText(Utf8ToCp866(utf8), due_us);
}

std::string ScreenAndKeys::Text(int column, int row, int length) const {
  std::string raw;
  // A length reaching past the right edge is cut there.
  for (int c = column; c < column + length && c <= TextConsole::kColumns; ++c)
    raw.push_back(static_cast<char>(console.GetCell(c, row).ch));
  return Cp866ToUtf8(raw);
}

std::string ScreenAndKeys::Colours(int row, int length) const {
  std::string colours;
  // The low four bits of the attribute are the text colour: 0x1F gives "F", its background
  // dropped.
  for (int column = 1; column <= length; ++column)
    colours += "0123456789ABCDEF"[Attr(column, row) & 0x0F];
  return colours;
}

std::string ScreenAndKeys::Row(int row) const {
  std::string text = Text(1, row, TextConsole::kColumns);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace vorn::test
