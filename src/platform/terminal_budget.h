// SPDX-License-Identifier: GPL-2.0-or-later
// How much of a slow line the screen of a running command may take. On a serial console each
// byte costs the line's time (ten bits) and, in a virtual machine, the emulated UART's; a full
// output queue blocks the writer, and the command with it. So the periodic updates of a running
// command (the scan's map, counters, lights and clock) are spaced to keep the bytes sent to a
// small share of the line's rate: an update's cost is its bytes over that share, and the next
// periodic update waits it out, though never more than kMaxHoldUs, so that the clock still ticks,
// unless the line is so slow that the screen would then take more than a quarter of it.
// Nothing is dropped: cells changed meanwhile go with the next update. Every other update (a
// screen the user waits on) goes at once, and its bytes are counted all the same.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "console/text_console.h"

namespace vorn {

using ScreenCells = std::array<Cell, TextConsole::kCells>;

// About what ncurses sends for the `dirty` cells among the first `cells_shown`: a cursor move
// where a run of changed cells starts, a colour change where the colour changes, each character
// in UTF-8 with `glyphs` (one byte without), and the cursor's move at the end. A cell equal to
// its `shown` one costs nothing (ncurses sends only differences); without `shown` every dirty
// cell counts.
uint64_t UpdateBytes(const ScreenCells& cells, const ScreenCells* shown,
                     const std::bitset<TextConsole::kCells>& dirty, int cells_shown, bool glyphs);

// The line's byte rate when fd is a serial port (ten bits a byte at its output speed), 0 for
// any other terminal: a pseudo-terminal or the Linux console take output as fast as it comes.
// A serial port is what answers TIOCGSERIAL.
uint32_t SerialLineBytesPerSecond(int fd);

class ScreenBudget {
 public:
  static constexpr uint32_t kLineShareDivisor = 20;  // a twentieth of the line's bytes
  static constexpr uint64_t kMaxHoldUs = 1'000'000;
  static constexpr uint32_t kMaxShareDivisor = 4;  // what the screen takes at the most

  // `line_bytes_per_s` 0: a fast terminal, on which nothing is ever held.
  explicit ScreenBudget(uint32_t line_bytes_per_s = 0) : line_bytes_per_s_(line_bytes_per_s) {}

  bool limited() const { return line_bytes_per_s_ != 0; }
  // Microseconds from `now_us` until a periodic update may be sent (0: now).
  uint64_t HoldUs(uint64_t now_us) const { return now_us >= next_us_ ? 0 : next_us_ - now_us; }
  // An update of `bytes` went out at `now_us`, periodic or not.
  void Sent(uint64_t now_us, uint64_t bytes);

 private:
  uint32_t line_bytes_per_s_;
  uint64_t next_us_ = 0;  // the earliest time of the next periodic update
};

}  // namespace vorn
