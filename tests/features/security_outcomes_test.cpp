// SPDX-License-Identifier: GPL-2.0-or-later
// What the security commands say once the drive has judged the password: the failure and
// its reason from word 128, the attempt count running out, a frozen drive, ID's words for
// those states, and the zero-padded retry. (SET MAX on a locked drive: hpa_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_codes.h"
#include "device/ata.h"
#include "features/feature_scenario.h"
#include "features/security_state.h"
#include "support/files.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kLockedDrive = R"([[drive]]
device = 1
model = "VORN LOCKED"
cylinders = 100
heads = 16
sectors = 63
capacity = 100800
media = "locked.img"
features = ["security", "hpa"]
password = "vorn"
)";

constexpr std::string_view kOpenDrive = R"([[drive]]
device = 1
model = "VORN OPEN"
cylinders = 100
heads = 16
sectors = 63
capacity = 100800
media = "open.img"
features = ["security", "hpa"]
)";

// Types the command, the password once the prompt is up, then `answer` for the question once
// the drive has judged the password.
void Password(BenchScenario& s, std::string_view command, std::string_view password,
              char answer = 0) {
  if (answer) s.KeyLater(static_cast<uint8_t>(answer), 3'000'000);
  s.Run(command, std::string(password) + "\r");
}

// Writes a command's registers straight to the primary channel and waits it out.
uint8_t RawCommand(BenchScenario& s, uint8_t command, const std::vector<uint16_t>& block = {}) {
  s.trace.Out8(0x1F6, 0xA0);
  s.trace.Out8(0x1F7, command);
  for (int i = 0; i < 100000 && (s.trace.In8(0x1F7) & 0x80); ++i) s.h.clock.AdvanceUs(100);
  for (uint16_t w : block) s.trace.Out16(0x1F0, w);
  for (int i = 0; i < 100000 && (s.trace.In8(0x1F7) & 0x80); ++i) s.h.clock.AdvanceUs(100);
  return s.trace.In8(0x1F7);
}

constexpr std::string_view kOffer =
    "A drive locked by another tool or a BIOS may want\n"
    "the password padded with zeros. One more try uses\n"
    "one of its five attempts (until the next power-on).\n"
    "■ Try with zeros instead of blanks? (y/N)\n";

TEST(SecurityOutcome, WrongUnlocksSayWhyUntilTheFifthExpiresTheCount) {
  BenchScenario s(kLockedDrive);
  s.StartOn(1);
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    Password(s, "unlock", "wrong", 'n');
    EXPECT_EQ(s.LastRows(8), "Fail.\nWrong password: the drive is still locked.\n" +
                                 std::string(kOffer) + "Done.\nVORN>\n");
    EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 7), 0x0C);  // Fail. in light red
  }
  // The fifth: the count is out, and no try is offered that the drive would refuse.
  Password(s, "unlock", "wrong");
  EXPECT_EQ(s.LastRows(5),
            "Fail.\nThe attempt count expired: five wrong passwords.\n"
            "Power the drive off and on before the next try.\nDone.\nVORN>\n");
  // Even the right password is refused now, before its block.
  Password(s, "unlock", "vorn");
  EXPECT_EQ(s.LastRows(4), "****\nFail.\nDone.\nVORN>\n");
  EXPECT_FALSE(DriveReads(s));
  EXPECT_THAT(IdRow(s, "Security:"), HasSubstr("Security: high, ON. locked, expired."));

  BenchScenario next(kLockedDrive, s.h.dir.path());  // the next power-on
  next.StartOn(1);
  Password(next, "unlock", "vorn");
  EXPECT_EQ(next.LastRows(2), "Done.\nVORN>\n");
  EXPECT_TRUE(DriveReads(next));
  EXPECT_THAT(IdRow(next, "Security:"), HasSubstr("Security: high, ON. Size"));
}

TEST(SecurityOutcome, FrozenDriveRefusesAtOnceAndIdSaysFrozen) {
  BenchScenario s(kOpenDrive);
  s.StartOn(1);
  EXPECT_EQ(RawCommand(s, ata::kSecurityFreezeLock) & 0x01, 0);
  EXPECT_THAT(IdRow(s, "Security:"), HasSubstr("Security: high, off. frozen."));

  int row = 3;
  while (row < 24 && !s.h.Row(row).starts_with("Security:")) ++row;
  EXPECT_EQ(s.h.Attr(22, row), 0x0E);  // frozen in yellow
  Password(s, "pwd", "vorn");
  EXPECT_EQ(s.LastRows(3), "Fail.)\nDone.\nVORN>\n");
}

TEST(SecurityOutcome, ReasonsFollowWord128) {
  const struct {
    uint16_t word;
    uint8_t opcode;
    std::string_view starts;
  } cases[] = {
      {0x0017, ata::kSecurityUnlock, R"(\12The attempt count expired)"},
      {0x000B, ata::kSecurityUnlock, R"(\12The drive is frozen)"},
      {0x001F, ata::kSecurityDisablePassword, R"(\12The drive is frozen)"},
      {0x0007, ata::kSecurityUnlock, R"(\12Wrong password)"},
      {0x0007, ata::kSecuritySetPassword, R"(\12The drive is locked)"},
      {0x0001, ata::kSecurityDisablePassword, R"(\12No user password)"},
      {0x0000, ata::kSecurityUnlock, R"(\12The drive has no security feature set)"},
      {0x0003, ata::kSecurityDisablePassword, ""},  // a wrong password the word cannot tell
      {0x0001, ata::kSecuritySetPassword, ""},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(RefusalReason(c.word, c.opcode).starts_with(c.starts))
        << c.word << " " << int(c.opcode) << ": " << RefusalReason(c.word, c.opcode);
}

// Another tool set the password "vorn" padded with zeros: the blank-padded block fails, and
// the retry the user agrees to opens the drive.
TEST(SecurityOutcome, ZeroPaddedRetryOpensADriveLockedElsewhereAndAsksFirst) {
  TempDir media;
  std::vector<uint16_t> block(256, 0);
  block[1] = 'v' | 'o' << 8;
  block[2] = 'r' | 'n' << 8;
  {
    BenchScenario s(kOpenDrive, media.path());
    s.StartOn(1);
    EXPECT_EQ(RawCommand(s, ata::kSecuritySetPassword, block) & 0x01, 0);
  }
  {
    BenchScenario s(kOpenDrive, media.path());
    s.StartOn(1);
    EXPECT_FALSE(DriveReads(s));
    s.trace.Clear();
    Password(s, "unlock", "vorn", 'y');
    EXPECT_EQ(s.LastRows(8), "Fail.\nWrong password: the drive is still locked.\n" +
                                 std::string(kOffer) + "Done.\nVORN>\n");
    EXPECT_TRUE(DriveReads(s));
    // Two UNLOCKs: the blank-padded block, then the zero-padded one.
    std::vector<std::vector<uint16_t>> sent;
    for (const auto& a : s.trace.log) {
      if (a.kind == RecordingBus::Kind::Out8 && a.port == 0x1F7 && a.value == ata::kSecurityUnlock)
        sent.emplace_back();
      else if (a.kind == RecordingBus::Kind::Out16 && a.port == 0x1F0 && !sent.empty())
        sent.back().push_back(a.value);
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][3], 0x2020);
    EXPECT_EQ(sent[1], block);
    // DISPWD refused the same way: "n" sends nothing more, "y" removes the password.
    s.trace.Clear();
    Password(s, "dispwd", "vorn", 'n');
    EXPECT_EQ(s.LastRows(7), "Fail.\n" + std::string(kOffer) + "Done.\nVORN>\n");
    std::vector<uint8_t> commands = s.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), ata::kSecurityDisablePassword), 1);
    Password(s, "dispwd", "vorn", 'y');
    EXPECT_EQ(s.LastRows(2), "Done.\nVORN>\n");
  }
  BenchScenario s(kOpenDrive, media.path());  // no password left to lock it
  s.StartOn(1);
  EXPECT_TRUE(DriveReads(s));
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// A drive that takes the block and then stays busy: the wait for its verdict ends after 10 s,
// or at Esc, and says that no answer came.
TEST(SecurityOutcome, ADriveThatNeverJudgesTheBlockIsAFailureWithinItsBound) {
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "time-out");
    BenchScenario s(kOpenDrive);
    s.StartOn(1);
    s.script.Answer(ata::kSecurityUnlock, {.status = {{0, 0x58}, {50, 0xD0}}});
    if (esc) s.KeyLater(kKeyEsc, 3'000'000);
    const uint64_t start = s.h.clock.NowUs();
    s.Run("unlock", "vorn\r");
    EXPECT_EQ(s.LastRows(4), "Fail.\nThe drive gave no answer to the password.\nDone.\nVORN>\n");
    EXPECT_EQ(s.script.words_written, 256);
    EXPECT_LT(s.h.clock.NowUs() - start, (esc ? 10'000'000u : 20'000'000u));
  }
}

}  // namespace
}  // namespace vorn::test
