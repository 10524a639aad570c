// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/line_input.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/key_codes.h"
#include "support/console_harness.h"

namespace vorn {
namespace {

using namespace vorn::test;

TEST(LineInput, EditsWithBackspaceAndEndsAtEnter) {
  ConsoleHarness h;
  h.Type("ab");
  h.Key(kKeyBackspace);
  h.Type("cd ef");
  h.Key(kKeyCtrlBackspace);
  h.Key(kKeyEsc);  // neither ends nor cancels
  h.Extended(kF3);
  h.Type("g\r");
  EXPECT_EQ(ReadLine(h.con, 255), "acd g");
  EXPECT_EQ(h.Row(1), "acd g");
  EXPECT_EQ(h.CursorY(), 2);
  EXPECT_EQ(h.CursorX(), 1);
}

TEST(LineInput, StopsTakingCharactersAtTheLimit) {
  ConsoleHarness h;
  h.Type("123456\r");
  EXPECT_EQ(ReadLine(h.con, 4), "1234");
  EXPECT_EQ(h.Row(1), "1234");
}

// A character outside CP866 reaches a line as the refused key: the bell rings and the line
// does not take it.
TEST(LineInput, RefusedKeyRingsTheBellAndStaysOutOfTheLine) {
  ConsoleHarness h;
  int bells = 0;
  h.console.SetBellHandler([&] { ++bells; });
  h.Type("a");
  h.Key(kKeyRefused);
  h.Type("b\r");
  EXPECT_EQ(ReadLine(h.con, 255), "ab");
  EXPECT_EQ(h.Row(1), "ab");
  EXPECT_EQ(bells, 1);
}

TEST(LineInput, WithoutEchoShowsNothing) {
  ConsoleHarness h;
  h.Type("secret");
  h.Key(kKeyBackspace);
  h.Key(kKeyEnter);
  EXPECT_EQ(ReadLine(h.con, 32, false), "secre");
  EXPECT_EQ(h.Row(1), "");
  EXPECT_EQ(h.CursorX(), 1);
  EXPECT_EQ(h.CursorY(), 1);
}

// A question waits for the user as the prompt does: it rests between looks (about a thousand
// in a second, not a spin), takes an extended key whole, and only "y" or "Y" is yes.
TEST(LineInput, YesNoQuestionRestsWhileTheUserThinks) {
  ConsoleHarness h;
  h.Key('Y', 1'000'000);
  int looks = 0;
  EXPECT_TRUE(AskYesNo(h.con, "Sure? ", [&] { ++looks; }));
  EXPECT_GE(looks, 900);
  EXPECT_LE(looks, 1100);
  EXPECT_EQ(h.Row(1), "Sure?");
  EXPECT_EQ(h.CursorY(), 2);

  h.Extended(kDown);
  h.Key('y');
  EXPECT_FALSE(AskYesNo(h.con, "Again? ", [] {}));
  EXPECT_TRUE(AskYesNo(h.con, "And? ", [] {})) << "the scan code did not stay behind";
  h.Key('n');
  EXPECT_FALSE(AskYesNo(h.con, "No? ", [] {}));
}

// One mask per character, the same editing, the field blank beyond what was typed, and
// nothing past its size taken.
TEST(LineInput, SecretLineShowsOnlyMasksAndFillsAFixedField) {
  ConsoleHarness h;
  h.Type("pass word");
  h.Key(kKeyCtrlBackspace);
  h.Type("wd");
  h.Key(kKeyBackspace);
  h.Type("0123456789\r");
  std::array<uint8_t, 8> field;
  field.fill('x');
  EXPECT_EQ(ReadSecretLine(h.con, field), 8u);
  EXPECT_EQ(std::string(field.begin(), field.end()), "pass w01");
  EXPECT_EQ(h.Row(1), "********");
  EXPECT_EQ(h.CursorY(), 2);

  h.Type("ab");
  h.Key(kKeyBackspace);
  h.Key(kKeyEnter);
  EXPECT_EQ(ReadSecretLine(h.con, field), 1u);
  EXPECT_EQ(std::string(field.begin(), field.end()), "a       ");
  EXPECT_EQ(h.Row(2), "*");
}

TEST(LineInput, RunningOutOfKeysFailsInsteadOfHanging) {
  ConsoleHarness h;
  h.Type("ab");
  bool thrown = false;
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    try {
      ReadLine(h.con, 10);
    } catch (const BlockingReadWithNoKeys&) {
      thrown = true;
    }
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(failures.size(), 1);
}

}  // namespace
}  // namespace vorn
