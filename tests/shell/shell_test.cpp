// SPDX-License-Identifier: GPL-2.0-or-later
// The shell at its prompt: the line editor, normalising, recall and hot keys.
#include "shell/shell.h"
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/shell_harness.h"

namespace vorn {
namespace {

using namespace vorn::test;

// Each test starts with the first prompt already on row 3, because SetUp starts the shell and runs
// it before the body. GoogleTest builds a new fixture per test, so no line, recall or screen
// content carries over.
class Shell : public testing::Test {
 protected:
  void SetUp() override {
    h.Start();
    h.Run();
  }
  ShellHarness h;
};

TEST_F(Shell, StartsWithPromptAtTopOfCommandArea) {
  EXPECT_EQ(h.Row(3), "VORN>");
  // Columns count from 1: the five characters of "VORN>" fill columns 1 to 5, so typing starts at
  // column 6.
  for (int col = 1; col <= 5; ++col) EXPECT_EQ(h.Attr(col, 3), 0x09);
  EXPECT_EQ(h.CursorX(), 6);
  EXPECT_EQ(h.Text(72, 25, 8), "09:00:00");
  // No value at all means that nothing has run yet; Enter on an empty line does leave one, a
  // single blank.
  EXPECT_FALSE(h.v.shell.previous_command);
}

TEST_F(Shell, TypedTextEchoesInLightGrey) {
  // The backslash and its digits must reach the screen as plain characters and leave the colour
  // alone, hence the attribute check over all six, columns 6 to 11.
  h.Type(R"(ab\15c)");
  h.Run();
  EXPECT_EQ(h.Row(3), R"(VORN>ab\15c)");
  for (int col = 6; col <= 11; ++col) EXPECT_EQ(h.Attr(col, 3), 0x07) << col;
  EXPECT_EQ(h.v.shell.command_line, R"(ab\15c)");
}

TEST_F(Shell, LineHoldsAtMostFortyCharacters) {
  // One key more than the line holds: the 41st is dropped, not stored and not echoed.
  h.Type(std::string(41, 'x'));
  h.Run();
  EXPECT_EQ(h.v.shell.command_line, std::string(40, 'x'));
  EXPECT_EQ(h.Row(3), "VORN>" + std::string(40, 'x'));
  h.Key(kKeyBackspace);
  // Backspace leaves 39 characters, so there is room for "y" and none for "z". A dropped key that
  // was still counted would show up here.
  h.Type("yz");
  h.Run();
  EXPECT_EQ(h.v.shell.command_line, std::string(39, 'x') + "y");
}

TEST_F(Shell, BackspaceErasesAndStopsAtEmptyLine) {
  h.Type("ab");
  // Two of the four backspaces find an empty line. They must not eat into the prompt, so the
  // cursor stays at column 6.
  for (int i = 0; i < 4; ++i) h.Key(kKeyBackspace);
  h.Run();
  EXPECT_EQ(h.Row(3), "VORN>");
  EXPECT_EQ(h.CursorX(), 6);
  EXPECT_EQ(h.v.shell.command_line, "");
}

struct WordDeleteCase {
  const char* name;
  std::string typed, left;
};

class ShellWordDelete : public Shell, public testing::WithParamInterface<WordDeleteCase> {};

TEST_P(ShellWordDelete, RemovesTrailingBlanksAndOneWord) {
  h.Type(GetParam().typed);
  h.Key(kKeyCtrlBackspace);
  h.Run();
  EXPECT_EQ(h.v.shell.command_line, GetParam().left);
  // The 47 columns are 5 of prompt and 42 after it, two more than the longest line. With "AB "
  // left, 39 blanks must follow, which proves that the deleted characters were wiped from the
  // screen as well as from the line.
  EXPECT_EQ(h.Text(1, 3, 47),
            "VORN>" + std::string(GetParam().left) + std::string(42 - GetParam().left.size(), ' '));
  EXPECT_EQ(h.CursorX(), 6 + static_cast<int>(GetParam().left.size()));
}

// In "AB CD   " the three blanks go first, then "CD"; the blank after "AB" stays. LongWords has 19
// + 1 + 20 = 40 characters, a full line.
INSTANTIATE_TEST_SUITE_P(
    Shell, ShellWordDelete,
    testing::Values(WordDeleteCase{"TwoWords", "AB CD", "AB "},
                    WordDeleteCase{"TrailingBlanks", "AB CD   ", "AB "},
                    WordDeleteCase{"OneWord", "AB", ""}, WordDeleteCase{"OnlyBlanks", "   ", ""},
                    WordDeleteCase{"LongWords", std::string(19, 'a') + " " + std::string(20, 'b'),
                                   std::string(19, 'a') + " "}),
    CaseName());

TEST_F(Shell, EscAndDownDiscardTheLineAndRedrawThePrompt) {
  h.Type("scan");
  h.Key(kKeyEsc);
  h.Type("id");
  h.Extended(kDown);
  h.Type("x", 5'000);  // keys waiting at the Down are dropped
  h.Run();
  EXPECT_EQ(h.Row(3), "VORN>x");
  // Both discards redraw the prompt on its own row, so nothing has moved down to row 4, and a
  // discarded line does not become the previous command.
  EXPECT_EQ(h.Row(4), "");
  EXPECT_FALSE(h.v.shell.previous_command);
}

TEST_F(Shell, EnterOnEmptyLineGivesPromptOnNextRowAndBlankRecall) {
  h.Key(kKeyEnter);
  h.Run();
  EXPECT_EQ(h.Row(4), "VORN>");
  // The recall text is the word, one blank and the argument. With both empty only the blank is
  // left, and F3 then puts that blank on the line.
  EXPECT_EQ(h.v.shell.previous_command, " ");
  h.Extended(kF3);
  h.Run();
  EXPECT_EQ(h.v.shell.command_line, " ");
}

struct NormalizeCase {
  const char* name;
  std::string_view line, word, argument;
};

class NormalizeTable : public testing::TestWithParam<NormalizeCase> {};

// Calls the normaliser directly on a harness that was never started. The line is rewritten in
// place to the upper-case word, and the rest goes to the argument with runs of blanks reduced to
// one: " a  b   c " gives "A" and "B C".
TEST_P(NormalizeTable, SplitsWordAndArgument) {
  ShellHarness h;
  h.v.shell.command_line = GetParam().line;
  NormalizeCommandLine(h.v);
  EXPECT_EQ(h.v.shell.command_line, GetParam().word);
  EXPECT_EQ(h.v.shell.command_argument, GetParam().argument);
}

// In Cp866Argument the bytes A0 and E0 are lower-case Cyrillic letters in code page 866. They pass
// through unchanged while the ASCII "x" becomes "X", so upper-casing covers ASCII letters only.
INSTANTIATE_TEST_SUITE_P(
    Shell, NormalizeTable,
    testing::Values(NormalizeCase{"BlanksAround", "   smart    data  ", "SMART", "DATA"},
                    NormalizeCase{"LowerCase", "scan", "SCAN", ""},
                    NormalizeCase{"TrailingBlank", "SCAN ", "SCAN", ""},
                    NormalizeCase{"SeveralArguments", " a  b   c ", "A", "B C"},
                    NormalizeCase{"Empty", "", "", ""}, NormalizeCase{"OnlyBlanks", "    ", "", ""},
                    NormalizeCase{"Cp866Argument", "smart \xA0\xE0 x", "SMART", "\xA0\xE0 X"}),
    CaseName());

TEST_F(Shell, CommandWordsRunWhateverTheArgumentAndCase) {
  h.Command("  copy  now ");
  EXPECT_EQ(h.Row(4), "SCAN7 is CHANGED to SCANSTATE. Copy unit is disabled.");
  EXPECT_EQ(h.Attr(1, 4), 0x0C);
  // Column 33 lies in "Copy", the start of the second sentence, which has a colour of its own.
  EXPECT_EQ(h.Attr(33, 4), 0x0F);
  EXPECT_EQ(h.Row(5), "VORN>");  // COPY ends mid-row: the prompt starts a new one
  EXPECT_EQ(h.v.shell.previous_command, "COPY NOW");
  EXPECT_EQ(h.v.shell.command_argument, "NOW");
}

TEST_F(Shell, UnknownWordGivesOnlyAFreshPrompt) {
  h.Command("help");
  EXPECT_EQ(h.Row(3), "VORN>help");
  EXPECT_EQ(h.Row(4), "VORN>");
  EXPECT_EQ(h.Row(5), "");
  // An unknown word is remembered too; with no argument it keeps the separating blank.
  EXPECT_EQ(h.v.shell.previous_command, "HELP ");
}

TEST_F(Shell, ClsClearsOnlyTheCommandArea) {
  // Column 70 is outside the command window, which ends at column 59, so CLS must leave this cell
  // alone.
  h.console.PutCell(70, 10, {'#', 0x07});  // the right panel
  h.Command("c");
  h.Command("cls");
  EXPECT_EQ(h.Row(3), "VORN>");
  for (int row = 4; row <= 24; ++row) EXPECT_EQ(h.Text(1, row, 59), std::string(59, ' ')) << row;
  EXPECT_EQ(h.Text(70, 10, 1), "#");
  EXPECT_EQ(h.Row(1).substr(0, 6), "   ERR");
  EXPECT_EQ(h.Row(25).substr(0, 5), " VORN");
}

TEST_F(Shell, PromptScrollsInsideTheCommandArea) {
  // Each unknown word uses one row, so 30 of them need 31 prompt rows where the area has 22 (rows
  // 3 to 24). Rows 2 and 25 frame the area and must not scroll with it.
  for (int i = 0; i < 30; ++i) h.Command(std::to_string(i) + "x");
  EXPECT_EQ(h.Row(24), "VORN>");
  EXPECT_EQ(h.Row(23), "VORN>29x");
  EXPECT_EQ(h.Row(2).substr(0, 5), "  [ D");
  EXPECT_EQ(h.Row(25).substr(0, 5), " VORN");
}

TEST_F(Shell, RecallBringsBackThePreviousCommandForEditing) {
  h.Command("  copy  ");
  h.Extended(kUp);
  h.Run();
  // Recall brings back the normalised text, not the blanks and case as typed. Its trailing blank
  // is visible in command_line but not in Row(5).
  EXPECT_EQ(h.v.shell.command_line, "COPY ");
  EXPECT_EQ(h.Row(5), "VORN>COPY");
  h.Key(kKeyEnter);  // the trailing blank is normalised away
  h.Run();
  EXPECT_EQ(h.Row(6), "SCAN7 is CHANGED to SCANSTATE. Copy unit is disabled.");
}

TEST_F(Shell, RecallOnlyOntoAnUntouchedLine) {
  h.Extended(kF3);  // nothing ran yet
  h.Run();
  EXPECT_EQ(h.v.shell.command_line, "");
  h.Command("help");
  h.Type("a");
  h.Extended(kF3);
  h.Run();
  // The typed "a" blocks the recall; F3 neither replaces it nor appends to it.
  EXPECT_EQ(h.v.shell.command_line, "a");
  h.Key(kKeyBackspace);  // emptied again: the empty line takes the recall
  h.Extended(kUp);
  h.Run();
  EXPECT_EQ(h.v.shell.command_line, "HELP ");
}

TEST_F(Shell, RecalledBackslashShowsAsTyped) {
  h.Command(R"(a\5b)");
  h.Extended(kF3);
  h.Run();
  // The letters come back in upper case because the normalised form is stored; "\5" must still
  // show as two grey characters, as it does when typed.
  EXPECT_EQ(h.Row(4), R"(VORN>A\5B)");
  for (int col = 6; col <= 9; ++col) EXPECT_EQ(h.Attr(col, 4), 0x07) << col;
}

TEST_F(Shell, HotKeyReplacesTypedTextAndBecomesPreviousCommand) {
  h.Type("sca");
  h.Extended(kF2);
  h.Run();
  // The prompt and the half-typed "sca" are both wiped before the command writes, so the row is
  // left empty.
  EXPECT_EQ(h.Row(3), "");
  EXPECT_EQ(h.Row(4), " ! ERROR: Drive not ready");  // I on the floating bus
  EXPECT_EQ(h.Row(6), "VORN>");
  EXPECT_EQ(h.v.shell.previous_command, "I ");
}

TEST_F(Shell, ShiftF4SaysStandByOnThePromptRow) {
  h.Type("x");
  h.Extended(kShiftF4);
  h.Run();
  // Here the command's own text takes over the wiped row, where F2 leaves it blank.
  EXPECT_EQ(h.Row(3), "StandBy...");
  EXPECT_EQ(h.Attr(1, 3), 0x0B);
  EXPECT_EQ(h.Row(4), "VORN>");
  EXPECT_EQ(h.v.shell.previous_command, "STOP ");
}

struct HotKeyCase {
  const char* name;
  uint8_t scan_code;
  std::string_view previous;
  std::string_view answer = "";  // typed later, for a command that asks
};

class ShellHotKeys : public Shell, public testing::WithParamInterface<HotKeyCase> {};

TEST_P(ShellHotKeys, RunTheirCommand) {
  h.Extended(GetParam().scan_code);
  h.Type(GetParam().answer, 30'000'000);  // after the command's waits on the floating bus
  h.Run();
  EXPECT_EQ(h.v.shell.previous_command, GetParam().previous);
  // An empty queue shows that the command took its answer. An empty answer types nothing, so those
  // cases check that no key is left over.
  EXPECT_TRUE(h.keys.Empty());
}

INSTANTIATE_TEST_SUITE_P(Shell, ShellHotKeys,
                         testing::Values(HotKeyCase{"F2", kF2, "I "},
                                         HotKeyCase{"F4", kF4, "SCAN ", "\x1b"},
                                         HotKeyCase{"ShiftF3", kShiftF3, "PORT ", "1"},
                                         HotKeyCase{"ShiftF4", kShiftF4, "STOP "}),
                         CaseName());

TEST_F(Shell, ExtendedKeyDiscardsKeysWaitingButNotLaterOnes) {
  h.Extended(kLeft);  // not a hot key: still discards
  // These keys are already queued when the extended key is taken, so they go with it.
  h.Type("lost");
  h.Type("kept", 5'000);  // typed after the extended key was taken
  h.Run();
  EXPECT_EQ(h.v.shell.command_line, "kept");
}

TEST_F(Shell, TypedAheadKeysAreTakenOnePerTurn) {
  // "ab" waits in the queue while COPY runs and is echoed at the new prompt on row 5, after the
  // message on row 4.
  h.Type("copy\rab");
  h.Run();
  EXPECT_EQ(h.Row(5), "VORN>ab");
}

TEST_F(Shell, TypedAheadRecallDoesNothingButTypedAheadHotKeyRuns) {
  h.Command("help");
  h.Type("copy\r");
  h.Extended(kF3);  // taken while the prompt is still pending
  h.Run();
  // HELP leaves the prompt on row 4, COPY writes on row 5, and the next prompt on row 6 stays bare
  // because F3 had no effect.
  EXPECT_EQ(h.Row(6), "VORN>");
  EXPECT_EQ(h.v.shell.command_line, "");
  h.Type("copy\r");
  h.Extended(kF4);
  h.Key(27, 60'000'000);  // leaves the scan's menu
  h.Run();
  EXPECT_EQ(h.v.shell.previous_command, "SCAN ");
}

TEST_F(Shell, AltXEndsWithBannerAndExitCodeZero) {
  h.Type("half typed");
  h.Extended(kAltX);
  h.Type("ignored");
  h.Run();
  // The exit code equals 0 only once the shell has ended; the screen checks below mean nothing
  // before that, hence ASSERT.
  ASSERT_EQ(h.exit_code, 0);
  EXPECT_EQ(h.Row(1), "VORN - low-level diagnostic and repair console for ATA hard disks");
  EXPECT_EQ(h.Attr(1, 1), 0x0F);
  // Column 6 is the dash after "VORN ", where the banner changes from white to grey.
  EXPECT_EQ(h.Attr(6, 1), 0x07);
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(h.Row(row), "") << row;
  EXPECT_EQ(h.CursorY(), 2);
}

TEST_F(Shell, ExitCommandEndsTheLoop) {
  h.Command("exit");
  EXPECT_EQ(h.exit_code, 0);
}

TEST_F(Shell, ControlCodesAndCyrillicDoNotUpsetTheEditor) {
  // Code 3 is left out because Ctrl-C has an answer of its own, tested below. Code 7 is the bell,
  // which must not reach the speaker.
  for (int code : {1, 2, 7, 9, 10, 11, 12, 26, 255}) h.Key(static_cast<uint8_t>(code));
  h.Type("Да");
  h.Run();
  // The line holds one code page 866 byte per character, so two Cyrillic letters make two bytes.
  EXPECT_EQ(h.v.shell.command_line, "\x84\xA0");
  EXPECT_EQ(h.Row(3), "VORN>Да");
  EXPECT_TRUE(h.speaker.events.empty());
}

TEST_F(Shell, CtrlCAtThePromptSaysHowToLeaveAndKeepsTheLine) {
  h.Type("sc");
  h.Key(3);
  h.Type("an");
  h.Run();
  EXPECT_EQ(h.Row(3), "VORN>sc");
  EXPECT_EQ(h.Row(4), "Ctrl-C does not end VORN: press Alt-X or type EXIT");
  EXPECT_EQ(h.Attr(1, 4), 0x0E);
  // The message goes below the interrupted line and the prompt is drawn again with "sc" still in
  // it, so "an" completes the word.
  EXPECT_EQ(h.Row(5), "VORN>scan");
  EXPECT_EQ(h.v.shell.command_line, "scan");
  EXPECT_FALSE(h.v.shell.exit_requested);
}

TEST_F(Shell, LongPasteFillsOneLineAndRunsEachEnter) {
  std::string paste;
  // Of each 100 characters the first 40 stay and the rest are dropped until the carriage return,
  // which runs the line and empties it for the next.
  for (int i = 0; i < 50; ++i) paste += std::string(100, 'q') + "\r";
  h.Type(paste);
  h.Run();
  EXPECT_EQ(h.Row(24), "VORN>");
  EXPECT_EQ(h.Row(23), "VORN>" + std::string(40, 'q'));
}

TEST_F(Shell, ClockTicksWhileIdle) {
  h.Type("a", 2'500'000);
  h.Run();
  // Type's second argument is a delay in microseconds: 2.5 seconds of idling shows as two whole
  // seconds on the clock.
  EXPECT_EQ(h.Text(72, 25, 8), "09:00:02");
}

}  // namespace
}  // namespace vorn
