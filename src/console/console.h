// SPDX-License-Identifier: GPL-2.0-or-later
// The console toolkit's context: the screen, the keyboard and the clock it draws and reads,
// and the little state the toolkit keeps. The system's whole context (Vorn) is one of these,
// so every toolkit routine takes a Vorn as it is.
#pragma once

#include <cstdint>

#include "console/machine_parts.h"
#include "console/text_console.h"

namespace vorn {

inline constexpr uint8_t kNoKey = 255;

// The command area's cursor, saved before drawing elsewhere.
struct SavedCursor {
  int column = 1;
  int row = 1;
};

// The time of day the clock on row 25 shows.
struct ClockState {
  TimeOfDay time{};
  bool drawn = false;
};

// The values the indicator row's lights show, and row 1's change count when they were painted:
// while nothing else has written the row, only the lights whose bits change are repainted.
struct LightsState {
  uint64_t top_row_changes = 0;
  uint8_t status = 0, error = 0;
  bool status_known = false, error_known = false;
};

// What the terminal shows: CP866's box and shade characters (else its line-drawing set and
// ASCII), and colours. The surface map gives each class a character of its own where the
// shades or the colours are missing.
struct Display {
  bool glyphs = true;
  bool colours = true;
};

struct Console {
  Console(TextConsole& screen, Keyboard& keyboard, Clock& time)
      : screen_(screen), keyboard_(keyboard), time_(time) {}

  TextConsole& con() { return screen_; }
  Keyboard& keys() { return keyboard_; }
  Clock& time() { return time_; }

  SavedCursor saved_cursor;
  Display display;
  ClockState clock;
  LightsState lights;
  uint8_t last_key = kNoKey;  // the key PollKey took last; kNoKey when none was waiting

 private:
  TextConsole& screen_;
  Keyboard& keyboard_;
  Clock& time_;
};

}  // namespace vorn
