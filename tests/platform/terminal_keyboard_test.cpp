#include "platform/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "console/text_console.h"
#include "platform/terminal.h"

namespace vorn {
namespace {

// The terminal went away (its input is at end of file): the keyboard hands out Esc, Enter and
// Alt-X so that no wait lasts, and a loop that drops the keys waiting still ends.
TEST(TerminalKeyboard, LostTerminalEndsWaitsAndDrainsEnd) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[1]);
  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  ASSERT_TRUE(out && in);
  TextConsole console;
  {
    Terminal terminal(out, in, "xterm", false);
    TerminalKeyboard keys(pipe_fds[0], terminal, console);
    for (int round = 0; round < 2; ++round) {
      std::vector<int> drained;
      while (keys.KeyWaiting() && drained.size() < 100) drained.push_back(keys.ReadKey());
      EXPECT_EQ(drained, (std::vector<int>{27, 13, 0, 0x2D})) << round;
    }
    EXPECT_EQ(keys.ReadKey(), 27);  // a blocking read never waits either
  }
  std::fclose(out);
  std::fclose(in);
  close(pipe_fds[0]);
}

// A key typed while VORN waits for the user ends the rest and is there to take; a rest with
// nothing typed ends on its own.
TEST(TerminalKeyboard, RestEndsWithTheKeyTyped) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  ASSERT_TRUE(out && in);
  TextConsole console;
  {
    Terminal terminal(out, in, "xterm", false);
    TerminalKeyboard keys(pipe_fds[0], terminal, console);
    keys.RestUntilKey();
    EXPECT_FALSE(keys.KeyWaiting());
    ASSERT_EQ(write(pipe_fds[1], "a\r", 2), 2);
    keys.RestUntilKey();
    ASSERT_TRUE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), 'a');
    EXPECT_TRUE(keys.KeyWaiting());  // the next key came with it, no rest needed
    EXPECT_EQ(keys.ReadKey(), 13);
  }
  std::fclose(out);
  std::fclose(in);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace vorn
