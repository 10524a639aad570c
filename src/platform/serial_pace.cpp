// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/serial_pace.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace vorn {
namespace {

// The B constants are codes on Linux, not rates, so each is mapped by hand; a speed not listed
// gives 0.
uint32_t BaudOf(speed_t s) {
  switch (s) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    case B460800:
      return 460800;
    case B921600:
      return 921600;
    default:
      return 0;
  }
}

}  // namespace

uint32_t SerialLineBytesPerSecond(int fd) {
  serial_struct info{};
  termios t{};
  // Only a serial port answers TIOCGSERIAL; a pseudo-terminal's speed means nothing.
  if (::ioctl(fd, TIOCGSERIAL, &info) != 0 || ::tcgetattr(fd, &t) != 0) return 0;
  // B9600 gives 960 bytes a second. An unlisted speed stays 0, the same answer as for a terminal
  // that is no serial port, and FlushGapUs then keeps to its minimum gap.
  return BaudOf(cfgetospeed(&t)) / 10;
}

}  // namespace vorn
