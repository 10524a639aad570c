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
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text_console.h"
#include "platform/virtual_machine.h"

namespace vorn::test {

// Second codes of the extended keys.
inline constexpr uint8_t kAltX = 0x2D, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kShiftF3 = 0x56,
                         kShiftF4 = 0x57, kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
inline constexpr uint8_t kEnter = 13, kEsc = 27, kBackspace = 8, kCtrlBackspace = 127;

struct BlockingReadWithNoKeys {};  // thrown when the script runs out in a blocking read

class ScreenAndKeys {
 public:
  explicit ScreenAndKeys(TimeOfDay start = {9, 0, 0, 0});

  VirtualClock clock;
  ScriptedKeyboard keys{clock};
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
  // The cursor in screen coordinates.
  int CursorX() const { return console.CursorScreenX(); }
  int CursorY() const { return console.CursorScreenY(); }
};

struct ConsoleHarness : ScreenAndKeys {
  using ScreenAndKeys::ScreenAndKeys;
  Console con{console, keys, clock};
};

}  // namespace vorn::test
