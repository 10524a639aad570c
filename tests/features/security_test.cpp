// SPDX-License-Identifier: GPL-2.0-or-later
// PWD, UNLOCK and DISPWD: the parameter block, the answers of the drive, and a password that
// reaches no screen cell and no file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "features/feature_scenario.h"
#include "features/password_block.h"
#include "platform/trace_bus.h"
#include "support/files.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PasswordBlock, CarriesTheFieldLowByteFirstBehindAZeroControlWord) {
  std::array<uint8_t, kPasswordChars> field;
  field.fill(' ');
  field[0] = 'a', field[1] = 'b', field[2] = 'c';
  std::array<uint16_t, 256> block;
  block.fill(0xFFFF);
  BuildPasswordBlock(field, block);
  EXPECT_EQ(block[0], 0x0000);  // user password, level high
  EXPECT_EQ(block[1], 0x6261);
  EXPECT_EQ(block[2], 0x2063);
  for (size_t w = 3; w <= 16; ++w) EXPECT_EQ(block[w], 0x2020) << w;
  for (size_t w = 17; w < 256; ++w) ASSERT_EQ(block[w], 0x0000) << w;
}

// The 256 words the bus saw after the last write of `opcode` to the primary command register.
std::vector<uint16_t> SentBlock(const RecordingBus& trace, uint8_t opcode) {
  std::vector<uint16_t> words;
  for (const auto& a : trace.log) {
    if (a.kind == RecordingBus::Kind::Out8 && a.port == 0x1F7) {
      if (a.value == opcode) words.clear();
    } else if (a.kind == RecordingBus::Kind::Out16 && a.port == 0x1F0) {
      words.push_back(a.value);
    }
  }
  return words;
}

TEST(SecurityCommands, TypedLineIsSentAsTheFirst32CharactersBlankPadded) {
  struct Case {
    std::string typed, sent;
  };
  const Case cases[] = {
      {"abc", "abc" + std::string(29, ' ')},
      {"0123456789abcdefghijklmnopqrstuvwxyzABCD", "0123456789abcdefghijklmnopqrstuv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    BenchScenario s;
    s.StartOn(1);
    s.Run("pwd", c.typed + "\r");
    const std::vector<uint16_t> block = SentBlock(s.trace, 0xF1);
    ASSERT_EQ(block.size(), 256u);
    std::string sent;
    for (size_t w = 1; w <= 16; ++w) {
      sent.push_back(static_cast<char>(block[w] & 0xFF));
      sent.push_back(static_cast<char>(block[w] >> 8));
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(s.LastRows(4), "Type password max 32sym (empty line for cancel):\n" +
                                 std::string(std::min<size_t>(c.typed.size(), 32), '*') +
                                 "\nDone.\nVORN>\n");
    EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 3), 0x09);  // the prompt in light blue
    EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 2), 0x07);  // the masks in light grey
    EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 1), 0x02);  // Done. in green
  }
}

// While the password lives the process leaves no core dump (one would hold it); afterwards the
// setting is what it was.
TEST(SecurityCommands, NoCoreDumpWhileThePasswordIsSent) {
  struct DumpProbe : ForwardingBus {
    std::vector<int> dumpable;  // at each data word written
    void Out16(uint16_t port, uint16_t value) override {
      if (port == 0x1F0) dumpable.push_back(::prctl(PR_GET_DUMPABLE));
      ForwardingBus::Out16(port, value);
    }
  };
  const int before = ::prctl(PR_GET_DUMPABLE);
  BenchScenario s;
  DumpProbe probe;
  probe.target = s.forward.target;
  s.forward.target = &probe;
  s.StartOn(1);
  s.Run("pwd", "secret\r");
  ASSERT_EQ(probe.dumpable.size(), 256u);
  EXPECT_TRUE(
      std::all_of(probe.dumpable.begin(), probe.dumpable.end(), [](int d) { return d == 0; }));
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE), before);
}

TEST(SecurityCommands, EmptyLineCancelsWithoutTouchingTheDrive) {
  BenchScenario s;
  s.StartOn(1);
  for (const char* command : {"unlock", "dispwd"}) {
    s.trace.Clear();
    s.Run(command, "\r");
    EXPECT_EQ(s.LastRows(5), "VORN>" + std::string(command) +
                                 "\nType password max 32sym (empty line for cancel):\n\nDone.\n"
                                 "VORN>\n");
    EXPECT_TRUE(s.Commands().empty());
  }
}

// A drive that aborts before the data phase: PWD's failure line has its parenthesis; UNLOCK and
// DISPWD are sent even to a drive whose identification shows no security support.
TEST(SecurityCommands, CommandAbortedAtOnceFailsWithoutSendingTheBlock) {
  struct Case {
    int device;
    const char* command;
    const char* failure;
  };
  for (const Case& c :
       {Case{5, "pwd", "Fail.)"}, Case{3, "unlock", "Fail."}, Case{3, "dispwd", "Fail."}}) {
    SCOPED_TRACE(c.command);
    BenchScenario s;
    s.StartOn(c.device);  // 5 is locked; 3 has no security feature set
    s.Run(c.command, "vorn\r");
    EXPECT_EQ(s.LastRows(3), std::string(c.failure) + "\nDone.\nVORN>\n");
    EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 2), 0x0C);
    for (const auto& a : s.trace.log) EXPECT_NE(a.kind, RecordingBus::Kind::Out16);
  }
}

TEST(SecurityCommands, PwdOnADriveWithoutTheFeatureSetSendsNothing) {
  BenchScenario s;
  s.StartOn(3);
  s.h.Command("pwd");
  EXPECT_EQ(s.LastRows(3), "This drive has no support security cmds...\nDone.\nVORN>\n");
  const std::vector<uint8_t> commands = s.Commands(0x177);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0xF1), 0);
}

// --- a password's whole life on the bench, with a bus trace written to a file ---

constexpr std::string_view kPassword = "Zq7-secret";

// The password as any part of the system might hold it: typed order, the bytes of each
// parameter-block word swapped, and in hex as bytes or as the words the trace would print.
std::vector<std::string> PasswordForms() {
  std::string field(kPassword);
  field.resize(kPasswordChars, ' ');
  std::string swapped, bytes_hex, bytes_hex_lower, words_hex, words_hex_lower;
  char text[8];
  std::vector<std::string> forms;
  for (size_t i = 0; i + 1 < 8; i += 2) {
    swapped += {field[i + 1], field[i]};
    const unsigned word = uint8_t(field[i]) | uint8_t(field[i + 1]) << 8;
    std::snprintf(text, sizeof text, "%04X", word);
    words_hex += text;
    forms.push_back(" " + std::string(text) + "\n");  // one word on a trace line
    std::snprintf(text, sizeof text, "%04x", word);
    words_hex_lower += text;
  }
  for (size_t i = 0; i < 4; ++i) {
    std::snprintf(text, sizeof text, "%02X", uint8_t(field[i]));
    bytes_hex += text;
    std::snprintf(text, sizeof text, "%02x", uint8_t(field[i]));
    bytes_hex_lower += text;
  }
  forms.insert(forms.end(), {std::string(kPassword.substr(0, 6)), swapped, bytes_hex,
                             bytes_hex_lower, words_hex, words_hex_lower});
  return forms;
}

void ExpectNoPasswordIn(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFile(entry.path());
    for (const std::string& form : PasswordForms())
      EXPECT_THAT(bytes, Not(HasSubstr(form))) << entry.path();
  }
}

void ExpectNoPasswordOnScreen(const BenchScenario& s) {
  for (int row = 1; row <= 25; ++row)
    EXPECT_THAT(s.h.Row(row), Not(HasSubstr(kPassword.substr(0, 3)))) << row;
}

// A bench scenario whose bus also writes a trace file, as --trace does.
struct TracedScenario {
  TracedScenario(const std::filesystem::path& media, const std::string& trace_name) : s({}, media) {
    auto inner = std::make_unique<ForwardingBus>();
    inner->target = s.forward.target;
    traced = std::make_unique<TraceBus>(std::move(inner), s.h.clock, (media / trace_name).string());
    s.forward.target = traced.get();
    s.StartOn(1);
  }
  ~TracedScenario() { ExpectNoPasswordIn(s.h.dir.path()); }

  BenchScenario s;
  std::unique_ptr<TraceBus> traced;
};

std::string SecurityLine(BenchScenario& s) {
  return IdRow(s, "Security:");
}

TEST(SecurityCommands, PasswordLocksAtPowerOnOpensWithUnlockAndGoesWithDispwd) {
  TempDir media;
  {
    TracedScenario t(media.path(), "trace-1.txt");
    t.s.Run("pwd", std::string(kPassword) + "\r");
    EXPECT_EQ(t.s.LastRows(3), "**********\nDone.\nVORN>\n");
    ExpectNoPasswordOnScreen(t.s);
  }
  {
    TracedScenario t(media.path(), "trace-2.txt");
    EXPECT_THAT(SecurityLine(t.s), HasSubstr("Security: high, ON."));
    EXPECT_EQ(t.s.h.Text(46, 1, 3), "PWD");
    EXPECT_EQ(t.s.h.Attr(46, 1), 0x4E);
    EXPECT_FALSE(DriveReads(t.s));
    // Rejected after the block: the failure, why, and the offer of a zero-padded try.
    t.s.KeyLater('n', 3'000'000);  // once the question is asked
    t.s.Run("unlock", "Zq7-secreT\r");
    EXPECT_EQ(t.s.LastRows(8),
              "Fail.\nWrong password: the drive is still locked.\n"
              "A drive locked by another tool or a BIOS may want\n"
              "the password padded with zeros. One more try uses\n"
              "one of its five attempts (until the next power-on).\n"
              "■ Try with zeros instead of blanks? (y/N)\nDone.\nVORN>\n");
    EXPECT_FALSE(DriveReads(t.s));
    t.s.Run("unlock", std::string(kPassword) + "\r");
    EXPECT_TRUE(DriveReads(t.s));
    t.s.Run("dispwd", std::string(kPassword) + "\r");
    EXPECT_EQ(t.s.LastRows(3), "**********\nDone.\nVORN>\n");
    ExpectNoPasswordOnScreen(t.s);
  }
  {
    TracedScenario t(media.path(), "trace-3.txt");
    EXPECT_THAT(SecurityLine(t.s), HasSubstr("Security: high, off."));
    EXPECT_EQ(t.s.h.Text(46, 1, 3), "   ");
    EXPECT_TRUE(DriveReads(t.s));
  }
  // The traces saw the commands and hid their blocks.
  EXPECT_THAT(ReadFile(media.path() / "trace-1.txt"), HasSubstr(" out8 01F7 F1\n"));
  EXPECT_THAT(ReadFile(media.path() / "trace-2.txt"), HasSubstr(" out16 01F0 ****\n"));
  ExpectNoPasswordIn(media.path());
}

}  // namespace
}  // namespace vorn::test
