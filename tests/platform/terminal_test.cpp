// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "console/cp866.h"
#include "platform/plain_characters.h"

namespace vorn {
namespace {

TEST(ScreenAsAnsiText, KeepsWrittenRowsWithColours) {
  TextConsole c;
  c.SetTextColor(15);
  c.Write("VORN");
  c.SetTextColor(7);
  c.Write(" - ■\r\n"_cp);
  c.GotoXY(1, 3);
  c.SetBackground(1);
  c.SetTextColor(12);
  c.Write("x");
  // Each colour change starts with a 0 reset, and the numbers go from console order to ANSI order:
  // bright white 15 becomes 97, light red 12 becomes 91, and blue background 1 becomes 44.
  EXPECT_EQ(ScreenAsAnsiText(c),
            "\x1b[0;97mVORN\x1b[0;37m - ■\x1b[0m\n"
            "\x1b[0m\n"
            "\x1b[0;91;44mx\x1b[0m\n");
}

TEST(ScreenAsAnsiText, BlankScreenLeavesNothing) {
  TextConsole c;
  EXPECT_EQ(ScreenAsAnsiText(c), "");
}

// An environment variable set (or removed) for one test and put back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, as the pointer from getenv may not survive the
    // change.
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests here pass literals.
  const char* name_;
  // Empty when the variable was not set at all, which the destructor tells apart from one set to
  // "".
  std::optional<std::string> old_;
};

// Everything a Terminal of type `type` sends for one flush of `console`, at `rows` rows.
std::string Rendered(const TextConsole& shown, const char* type, const char* locale, int rows,
                     bool ascii = false) {
  // These must be in place before the Terminal is built, and they last until the function returns.
  ScopedEnv lc_all("LC_ALL", locale), lines("LINES", std::to_string(rows).c_str()),
      columns("COLUMNS", "80");
  TextConsole console = shown;
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  {
    // The inner scope destroys the Terminal before the file is read and closed, so bytes it writes
    // on the way out are counted too.
    Terminal terminal(out, in, type, false, ascii);
    console.MarkAllDirty();
    terminal.Flush(console, true);
  }
  std::string bytes;
  std::rewind(out);
  // An int holds EOF apart from the byte 0xFF, which a char might not.
  for (int ch; (ch = std::fgetc(out)) != EOF;) bytes += static_cast<char>(ch);
  std::fclose(out);
  std::fclose(in);
  return bytes;
}

// One row with a frame, the four shades, Cyrillic and a small block, all in one colour, plus text
// on rows 24 and 25 to show where a shorter terminal cuts off. The cursor ends on row 3, inside
// both heights.
TextConsole SampleScreen() {
  TextConsole c;
  c.SetTextColor(8);
  c.Write("╔═╗ ░▒▓█ Да ■"_cp);
  c.GotoXY(1, 24);
  c.SetTextColor(2);
  c.Write("ROW24");
  c.GotoXY(1, 25);
  c.Write("ROW25");
  c.GotoXY(1, 3);
  return c;
}

bool AnyByteAbove7F(const std::string& bytes) {
  // Where char is signed, bytes from 0x80 up are negative and would never compare above 0x7F
  // without the cast.
  for (char ch : bytes)
    if (static_cast<uint8_t>(ch) > 0x7F) return true;
  return false;
}

TEST(TerminalRendering, WithoutGlyphsLinesGoThroughTheLineDrawingSetAndTheRestIsAscii) {
  // Four ways to lose the glyphs: a VT100 in the C locale, a VT220 despite UTF-8, an xterm with
  // ASCII asked for, and an xterm without UTF-8.
  for (const auto& [type, locale, ascii] :
       {std::tuple{"vt100", "C", false}, std::tuple{"vt220", "C.UTF-8", false},
        std::tuple{"xterm", "C.UTF-8", true}, std::tuple{"xterm", "C", false}}) {
    const std::string bytes = Rendered(SampleScreen(), type, locale, 25, ascii);
    EXPECT_FALSE(AnyByteAbove7F(bytes)) << type << " " << locale;
    // The frame as VT100 line-drawing letters after shift-out (or the same set chosen by
    // its escape sequence), colours perhaps between.
    EXPECT_TRUE(std::regex_search(bytes, std::regex(R"((\x0e|\x1b\(0)(\x1b\[[0-9;]*m)*lqk)")))
        << type << " " << locale;
    EXPECT_NE(bytes.find(".:=#"), std::string::npos) << type;
    EXPECT_NE(bytes.find("Da"), std::string::npos) << type;
  }
}

TEST(TerminalRendering, AUtf8TerminalGetsTheGlyphsAndAt24RowsNoBottomRow) {
  const std::string at25 = Rendered(SampleScreen(), "xterm", "C.UTF-8", 25);
  // The row is found as one unbroken string only because no colour change falls inside it.
  EXPECT_NE(at25.find("╔═╗ ░▒▓█ Да ■"), std::string::npos);
  EXPECT_NE(at25.find("ROW25"), std::string::npos);
  const std::string at24 = Rendered(SampleScreen(), "xterm", "C.UTF-8", 24);
  EXPECT_NE(at24.find("ROW24"), std::string::npos);
  EXPECT_EQ(at24.find("ROW25"), std::string::npos);
}

TEST(TerminalRendering, NoColorSendsNoColourButKeepsTheCharacters) {
  const std::regex colour(R"(\x1b\[[0-9;]*(3[0-7]|4[0-7]|9[0-7]|38;5;[0-9]+)m)");
  // Shows that the pattern does match coloured output; otherwise the negative check below would
  // prove nothing.
  EXPECT_TRUE(std::regex_search(Rendered(SampleScreen(), "xterm", "C.UTF-8", 25), colour));
  ScopedEnv no_color("NO_COLOR", "1");
  const std::string bytes = Rendered(SampleScreen(), "xterm", "C.UTF-8", 25);
  EXPECT_FALSE(std::regex_search(bytes, colour));
  EXPECT_NE(bytes.find("ROW24"), std::string::npos);
}

TEST(ChooseDisplay, GlyphsNeedUtf8AndAUnicodeTerminalColoursNeedNoNoColor) {
  // Removes the caller's own setting so that the table does not depend on it. The later ScopedEnv
  // objects nest inside this one and are undone in reverse order.
  ScopedEnv unset("NO_COLOR", nullptr);
  struct Case {
    bool utf8;
    const char* term;
    bool colours, ascii;
    bool want_glyphs, want_colours;
  };
  for (const Case& c :
       {Case{true, "xterm-256color", true, false, true, true},
        Case{false, "xterm-256color", true, false, false, true},
        Case{true, "vt100", false, false, false, false},
        Case{true, "vt220", false, false, false, false},
        Case{true, "linux", true, false, true, true}, Case{true, "screen", true, true, false, true},
        Case{true, nullptr, true, false, true, true}}) {
    const Display d = ChooseDisplay(c.utf8, c.term, c.colours, c.ascii);
    // Streaming a null char pointer is undefined, hence "(none)" for the row without a terminal
    // type.
    EXPECT_EQ(d.glyphs, c.want_glyphs) << (c.term ? c.term : "(none)") << " utf8 " << c.utf8;
    EXPECT_EQ(d.colours, c.want_colours) << (c.term ? c.term : "(none)");
  }
  {
    ScopedEnv empty("NO_COLOR", "");  // an empty NO_COLOR asks for nothing
    EXPECT_TRUE(ChooseDisplay(true, "xterm", true, false).colours);
  }
  ScopedEnv set("NO_COLOR", "yes");
  EXPECT_FALSE(ChooseDisplay(true, "xterm", true, false).colours);
}

TEST(PlainCharacters, LinesShadesAndCyrillic) {
  // Single and double lines share a letter, as the line-drawing set has only single ones. 0 means
  // the character has no letter there, as for shades and plain text.
  EXPECT_EQ(LineDrawingLetter("─"_cp[0]), 'q');
  EXPECT_EQ(LineDrawingLetter("═"_cp[0]), 'q');
  EXPECT_EQ(LineDrawingLetter("╚"_cp[0]), 'm');
  EXPECT_EQ(LineDrawingLetter("┼"_cp[0]), 'n');
  EXPECT_EQ(LineDrawingLetter("┌"_cp[0]), 'l');
  EXPECT_EQ(LineDrawingLetter("░"_cp[0]), 0);
  EXPECT_EQ(LineDrawingLetter('A'), 0);
  const std::string_view text = "Привет ░▒▓█ ё √"_cp;
  std::string plain;
  for (char ch : text) plain += PlainAscii(static_cast<uint8_t>(ch));
  EXPECT_EQ(plain, "Privet .:=# e v");
}

// With colours off even the reset that otherwise ends a row is gone; just the newline stays.
TEST(ScreenAsAnsiText, WithoutGlyphsOrColoursItIsPlainAscii) {
  TextConsole c;
  c.SetTextColor(15);
  c.Write("VORN ■ Да"_cp);
  EXPECT_EQ(ScreenAsAnsiText(c, Display{.glyphs = false, .colours = false}), "VORN * Da\n");
}

}  // namespace
}  // namespace vorn
