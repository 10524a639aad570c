// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "console/text_console.h"
#include "platform/terminal.h"

namespace vorn {
namespace {

// A keyboard reading a pipe, on a terminal that draws to /dev/null.
class TerminalKeyboardTest : public ::testing::Test {
 protected:
  TerminalKeyboardTest() {
    EXPECT_EQ(pipe(pipe_fds), 0);
    out = std::fopen("/dev/null", "w");
    in = std::fopen("/dev/null", "r");
    terminal = std::make_unique<Terminal>(out, in, "xterm", false);
    keys = std::make_unique<TerminalKeyboard>(pipe_fds[0], *terminal, console);
  }
  ~TerminalKeyboardTest() override {
    keys.reset();
    terminal.reset();
    std::fclose(out);
    std::fclose(in);
    close(pipe_fds[0]);
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  }
  void CloseWriteEnd() {
    close(pipe_fds[1]);
    pipe_fds[1] = -1;
  }

  int pipe_fds[2] = {-1, -1};
  FILE* out = nullptr;
  FILE* in = nullptr;
  TextConsole console;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<TerminalKeyboard> keys;
};

// The terminal went away (its input is at end of file): the keyboard hands out Esc, Enter and
// Alt-X so that no wait lasts, and a loop that drops the keys waiting still ends.
TEST_F(TerminalKeyboardTest, LostTerminalEndsWaitsAndDrainsEnd) {
  CloseWriteEnd();
  for (int round = 0; round < 2; ++round) {
    std::vector<int> drained;
    while (keys->KeyWaiting() && drained.size() < 100) drained.push_back(keys->ReadKey());
    EXPECT_EQ(drained, (std::vector<int>{27, 13, 0, 0x2D})) << round;
  }
  EXPECT_EQ(keys->ReadKey(), 27);  // a blocking read never waits either
}

// A key typed while VORN waits for the user ends the rest and is there to take; a rest with
// nothing typed ends on its own.
TEST_F(TerminalKeyboardTest, RestEndsWithTheKeyTyped) {
  keys->RestUntilKey();
  EXPECT_FALSE(keys->KeyWaiting());
  ASSERT_EQ(write(pipe_fds[1], "a\r", 2), 2);
  keys->RestUntilKey();
  ASSERT_TRUE(keys->KeyWaiting());
  EXPECT_EQ(keys->ReadKey(), 'a');
  EXPECT_TRUE(keys->KeyWaiting());  // the next key came with it, no rest needed
  EXPECT_EQ(keys->ReadKey(), 13);
}

// Ctrl-C breaks what runs as Esc does; the prompt asks for it as itself.
TEST_F(TerminalKeyboardTest, CtrlCReadsAsEscUnlessThePromptAsks) {
  ASSERT_EQ(write(pipe_fds[1], "\x03", 1), 1);
  EXPECT_EQ(keys->ReadKey(), 27);
  keys->TakeCtrlCAsItself(true);
  ASSERT_EQ(write(pipe_fds[1], "\x03", 1), 1);
  EXPECT_EQ(keys->ReadKey(), 3);
  keys->TakeCtrlCAsItself(false);
  ASSERT_EQ(write(pipe_fds[1], "\x1b[A\x03", 4), 4);  // Up, then Ctrl-C
  EXPECT_EQ(keys->ReadKey(), 0);
  EXPECT_EQ(keys->ReadKey(), 0x48);
  EXPECT_EQ(keys->ReadKey(), 27);
}

}  // namespace
}  // namespace vorn
