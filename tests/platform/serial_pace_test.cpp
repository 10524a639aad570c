// SPDX-License-Identifier: GPL-2.0-or-later
// Screen updates on a slow serial line: spaced to keep the line's share small.
#include "platform/serial_pace.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vorn {
namespace {

TEST(SerialPace, GapKeepsTheScreenToATwentiethOfTheLine) {
  struct Case {
    uint64_t cells;
    uint32_t bytes_per_s;
    uint64_t gap_us;
  } cases[] = {
      {30, 0, 16'667},             // not a serial line: the plain frame rate
      {0, 11'520, 16'667},         // nothing sent: no longer than the frame rate
      {30, 11'520, 416'666},       // 240 bytes take 20.8 ms at 115200 baud
      {1, 11'520, 16'667},         // a small update stays at the frame rate
      {2000, 11'520, 27'777'777},  // a whole screen on a slow line
      {30, 92'160, 52'083},        // 921600 baud
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    EXPECT_EQ(FlushGapUs(c.cells, c.bytes_per_s, 16'667), c.gap_us);
  }
}

TEST(SerialPace, APipeIsNoSerialLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(SerialLineBytesPerSecond(fds[1]), 0u);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace vorn
