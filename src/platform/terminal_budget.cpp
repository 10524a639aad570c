// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_budget.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>

namespace vorn {
namespace {

uint32_t BaudOf(speed_t s) {
  struct Speed {
    speed_t code;
    uint32_t baud;
  };
  static constexpr Speed kSpeeds[] = {
      {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},
      {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
      {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000},
  };
  for (const Speed& speed : kSpeeds)
    if (speed.code == s) return speed.baud;
  return 0;  // faster, or a speed termios cannot name: not held back
}

}  // namespace

uint32_t SerialLineBytesPerSecond(int fd) {
  serial_struct info{};
  termios t{};
  if (::ioctl(fd, TIOCGSERIAL, &info) != 0 || ::tcgetattr(fd, &t) != 0) return 0;
  return BaudOf(cfgetospeed(&t)) / 10;
}

uint64_t UpdateBytes(const ScreenCells& cells, const ScreenCells* shown,
                     const std::bitset<TextConsole::kCells>& dirty, int cells_shown, bool glyphs) {
  constexpr uint64_t kMove = 8;     // ESC [ row ; column H
  constexpr uint64_t kColour = 12;  // ESC [ 0 ; 3x ; 4x m, or two shorter ones
  uint64_t bytes = kMove;
  int previous = -2;
  int colour = -1;
  for (int i = 0; i < cells_shown; ++i) {
    if (!dirty.test(static_cast<size_t>(i))) continue;
    const Cell c = cells[static_cast<size_t>(i)];
    if (shown != nullptr) {
      const Cell s = (*shown)[static_cast<size_t>(i)];
      if (s.ch == c.ch && s.attr == c.attr) continue;
    }
    if (i != previous + 1) bytes += kMove;
    if (c.attr != colour) bytes += kColour;
    bytes += glyphs && c.ch >= 0x80 ? 3 : 1;
    previous = i;
    colour = c.attr;
  }
  return bytes;
}

void ScreenBudget::Sent(uint64_t now_us, uint64_t bytes) {
  if (!limited()) return;
  const uint64_t share = std::max<uint64_t>(line_bytes_per_s_ / kLineShareDivisor, 1);
  // An update sent while the budget still holds the periodic ones adds its cost to theirs.
  const uint64_t from = std::max(now_us, next_us_);
  const uint64_t most =
      std::max(kMaxHoldUs, bytes * 1'000'000 * kMaxShareDivisor / line_bytes_per_s_);
  // The cap never shortens a hold already running.
  next_us_ = std::max(next_us_, std::min(from + bytes * 1'000'000 / share, now_us + most));
}

}  // namespace vorn
