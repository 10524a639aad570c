// SPDX-License-Identifier: GPL-2.0-or-later
// The console toolkit's harness (tests/console/): a Console on a text console, with scripted
// keys and virtual time, and no bus, device or Vorn behind it.
//
//   ConsoleHarness t;
//   t.Type("ab\r");                  // UTF-8 text, converted to CP866 key codes
//   EXPECT_EQ(ReadLine(t.con, 10), "ab");
//   EXPECT_EQ(t.Row(1), "ab");
//   EXPECT_EQ(t.Attr(1, 1), 0x07);
//
// ScreenAndKeys is the part every harness shares: the screen, the keys and the clock. A
// blocking read with no key left fails the test and throws BlockingReadWithNoKeys out of the
// system code instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/key_codes.h"
#include "console/text_console.h"
#include "platform/virtual_machine.h"

namespace vorn::test {

// The extended keys' second codes by the system's names, for Extended(kF4) and the like.
using scan_codes::kAltX, scan_codes::kF1, scan_codes::kF2, scan_codes::kF3, scan_codes::kF4,
    scan_codes::kF5, scan_codes::kShiftF3, scan_codes::kShiftF4, scan_codes::kHome, scan_codes::kUp,
    scan_codes::kPgUp, scan_codes::kLeft, scan_codes::kRight, scan_codes::kEnd, scan_codes::kDown,
    scan_codes::kPgDn, scan_codes::kInsert, scan_codes::kDelete;

struct BlockingReadWithNoKeys {};  // thrown when the script runs out in a blocking read

// Passes every key on from the script, running a test's look at the screen before a chosen
// read.
class WatchedKeyboard : public Keyboard {
 public:
  explicit WatchedKeyboard(ScriptedKeyboard& keys) : keys_(keys) {}
  bool KeyWaiting() override { return keys_.KeyWaiting(); }
  uint8_t ReadKey() override;
  void RestUntilKey() override { keys_.RestUntilKey(); }
  bool InputEnded() const override { return keys_.InputEnded(); }
  std::map<int, std::function<void()>> before_read;  // by the read's number, from 1

 private:
  ScriptedKeyboard& keys_;
  int reads_ = 0;
};

class ScreenAndKeys {
 public:
  explicit ScreenAndKeys(TimeOfDay start = {9, 0, 0, 0});

  VirtualClock clock;
  ScriptedKeyboard keys{clock};
  WatchedKeyboard watched{keys};  // what a machine reads its keys from
  RecordingSpeaker speaker{clock};
  TextConsole console;

  // Keys, due now (or at `due_us` of virtual time).
  void Type(std::string_view utf8, uint64_t due_us = 0);
  void Key(uint8_t code, uint64_t due_us = 0) { keys.Push(code, due_us); }
  void Extended(uint8_t scan_code, uint64_t due_us = 0) { keys.PushExtended(scan_code, due_us); }

  // Screen inspection in screen coordinates; text is CP866 turned into UTF-8.
  std::string Row(int row) const;  // the whole row, trailing blanks removed
  std::string Text(int column, int row, int length) const;
  uint8_t Attr(int column, int row) const { return console.GetCell(column, row).attr; }
  // The text colour of the row's first `length` cells, one hex digit each ("77FF").
  std::string Colours(int row, int length) const;
  // The cursor in screen coordinates.
  int CursorX() const { return console.CursorScreenX(); }
  int CursorY() const { return console.CursorScreenY(); }
};

struct ConsoleHarness : ScreenAndKeys {
  using ScreenAndKeys::ScreenAndKeys;
  Console con{console, keys, clock};
};

}  // namespace vorn::test
