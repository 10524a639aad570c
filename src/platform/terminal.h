// SPDX-License-Identifier: GPL-2.0-or-later
// The text console rendered in a real terminal with ncursesw: only changed cells are sent,
// CP866 becomes Unicode, the 16 colours map to the terminal's ANSI colours, and flushes are
// limited to about 60 a second (on a slow serial line, a running command's far fewer). The terminal
// is restored on destruction, on SIGTERM and SIGHUP and on a crash; a resize below 80x24 pauses
// rendering until the terminal grows back.
//
// At 24 rows the bottom row (the tag line and the clock) is not shown: nothing a command prints
// lives there, so rows 1-24 stay exactly as at 25 rows. A terminal that cannot show the
// box-drawing and shade characters (a locale that is not UTF-8, a DEC VT terminal type, or
// --ascii) gets lines from its line-drawing set and ASCII for the rest; one without colours
// (or with NO_COLOR set) gets none.
#pragma once

#include <curses.h>

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/text_console.h"
#include "platform/terminal_budget.h"

namespace vorn {

// Monotonic microseconds to the kernel's tick (1-10 ms): the flush limit's, the key polls' and
// the escape delay's time. None needs more, and this clock costs nothing to read even where the
// precise one is a system call (a virtual machine that has no stable TSC).
uint64_t MonotonicUs();
// The SIGTERM or SIGHUP that asked VORN to end (0: none): the keyboard then behaves as a gone
// terminal's, and main ends by the signal once everything is closed.
int PendingTermination();

// The smallest terminal VORN runs in: at 24 rows the bottom row is left out.
inline constexpr int kMinTerminalRows = 24;

// Standard input must be a terminal of at least 80x24; otherwise false with one line of why.
bool CheckTerminal(int in_fd, int out_fd, std::string& error);

// What the terminal can show: whether it draws CP866's box and shade characters (a UTF-8
// locale and a terminal type that knows Unicode, `ascii` not asked for) and whether it has
// colours (and NO_COLOR is unset or empty). `term` is the terminal type's name.
Display ChooseDisplay(bool utf8_locale, const char* term, bool has_colours, bool ascii);

// Why the screen is sent: the periodic update of a running command (its map, counters, lights
// and clock), a screen the user waits on (a prompt, a line being typed, a menu), or one that
// must go out now (a key is awaited).
enum class FlushKind : uint8_t { kPeriodic, kUserWait, kNow };

class Terminal {
 public:
  static constexpr uint64_t kMinFlushIntervalUs = 16'667;

  // Takes the terminal over. `type` nullptr means $TERM. With `handle_signals`, SIGTERM,
  // SIGHUP and crash signals restore the terminal first, and SIGWINCH is followed. `ascii`
  // asks for the line-drawing set and ASCII whatever the terminal could show.
  Terminal(FILE* out, FILE* in, const char* type, bool handle_signals, bool ascii = false);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sends the changed cells and the cursor. Except kNow, at most one flush in each
  // kMinFlushIntervalUs; on a slow serial line a periodic one also waits for the screen's
  // budget (ScreenBudget). Cells changed meanwhile wait for the next flush.
  void Flush(TextConsole& console, FlushKind kind) { Flush(console, kind, 0); }
  // The same, at `now_us` (MonotonicUs) when the caller has just read the clock; 0: unread.
  void Flush(TextConsole& console, FlushKind kind, uint64_t now_us);
  // `force`: kNow; otherwise kPeriodic.
  void Flush(TextConsole& console, bool force) {
    Flush(console, force ? FlushKind::kNow : FlushKind::kPeriodic);
  }
  // How long until a flush the user waits on may send again (0: now).
  uint64_t UsUntilFlushAllowed() const;
  // The line's byte rate the periodic flushes are budgeted to (0: unlimited). Taken from the
  // output's serial port at construction; set here for a terminal whose speed is known.
  void SetLineBytesPerSecond(uint32_t bytes_per_s);
  void Beep();
  // Hands the terminal back (also done by the destructor).
  void Close();
  // A resize was signalled; checked at the next flush.
  static void NoteResize();

  uint64_t flushes() const { return flushes_; }
  const Display& display() const { return display_; }

 private:
  enum class ColorMode : uint8_t { Mono, Eight, Sixteen };
  void SetUpColors();
  void DrawCell(int column, int row, Cell cell);
  void DrawPlainCell(int column, int row, Cell cell, attr_t attrs, short pair);
  bool FollowResize(TextConsole& console);  // false while the terminal is too small
  // Charges the budget with what sending `dirty` costs, and remembers the cells as shown.
  void NoteSent(const TextConsole& console, const std::bitset<TextConsole::kCells>& dirty,
                uint64_t now);

  SCREEN* screen_ = nullptr;
  FILE* out_;
  ColorMode colors_ = ColorMode::Mono;
  bool handle_signals_;
  Display display_;
  bool too_small_ = false;
  int rows_shown_ = TextConsole::kRows;  // 24 on a terminal of 24 rows
  uint64_t last_flush_us_ = 0;
  uint64_t flushes_ = 0;
  ScreenBudget budget_;
  ScreenCells shown_{};       // what the terminal shows, while a budget needs it
  bool shown_valid_ = false;  // false: the terminal's cells are unknown (all are sent)
  int cursor_x_ = -1, cursor_y_ = -1;
};

// The screen's rows down to the last one written, as UTF-8 text with ANSI colours: what stays
// in the terminal after the program ends (the exit banner). Without glyphs the text is ASCII,
// without colours it carries no colour sequence.
std::string ScreenAsAnsiText(const TextConsole& console, const Display& display = {});

}  // namespace vorn
