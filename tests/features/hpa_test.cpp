// SPDX-License-Identifier: GPL-2.0-or-later
// HPA, NHPA and RHPA on the simulated bench: the questions, the register writes, and the
// maximum address that a power-on keeps or forgets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "features/feature_scenario.h"
#include "support/scripted_bus.h"

namespace vorn::test {
namespace {

using Write = std::pair<uint16_t, uint16_t>;

// Every SET MAX ADDRESS comes straight after a READ NATIVE MAX ADDRESS; returns how many.
size_t ExpectNativeMaxBeforeEverySetMax(const BenchScenario& s) {
  const std::vector<uint8_t> commands = s.Commands();
  size_t set_max = 0;
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] != 0xF9) continue;
    ++set_max;
    EXPECT_TRUE(i > 0 && commands[i - 1] == 0xF8) << "command " << i;
  }
  return set_max;
}

std::string Identified(BenchScenario& s) {
  return IdRow(s, "sn:");
}

TEST(Hpa, SoftMaximumInLbaFormLastsUntilTheNextPowerOn) {
  TempDir media;
  {
    BenchScenario s({}, media.path());
    s.StartOn(1);
    s.Run("hpa", "0\r1\r1000000\ry\r");
    EXPECT_EQ(PollCountHidden(s.LastRows(14)),
              "Soft HPA or Hard HPA (0/1) >0\n"
              "CHS/LBA? (0/1) >1\n"
              "LBA=1\n"
              "Enter new MAX LBA >1000000\n"
              "SectorNumber:64\n"
              "CylinderLow :66\n"
              "CylinderHigh:15\n"
              "Device/Head :0\n"
              "New MAX LBA = 1000000\n"
              "SIZE = 500000 Kb\n"
              "Continue (Y/N)? >y\n"
              "Processing...  OK. TIME=n/500000\n"
              "Done.\n"
              "VORN>\n");
    // Data byte, features, count 00h (soft), the address, LBA form, the command last.
    const std::vector<Write> writes = s.trace.Writes();
    const auto f9 = std::find(writes.begin(), writes.end(), Write{0x1F7, 0xF9});
    ASSERT_NE(f9, writes.end());
    EXPECT_EQ(std::vector<Write>(f9 - 7, f9 + 1), (std::vector<Write>{{0x1F0, 0x00},
                                                                      {0x1F1, 0x00},
                                                                      {0x1F2, 0x00},
                                                                      {0x1F3, 0x40},
                                                                      {0x1F4, 0x42},
                                                                      {0x1F5, 0x0F},
                                                                      {0x1F6, 0xE0},
                                                                      {0x1F7, 0xF9}}));
    EXPECT_EQ(ExpectNativeMaxBeforeEverySetMax(s), 1u);
    EXPECT_THAT(Identified(s), ::testing::EndsWith("Sectors:1000001"));
  }
  BenchScenario next({}, media.path());
  next.StartOn(1);
  EXPECT_THAT(Identified(next), ::testing::EndsWith("Sectors:78165360"));
}

TEST(Hpa, HardMaximumSurvivesPowerOnUntilNhpaGivesTheDriveBack) {
  TempDir media;
  {
    BenchScenario s({}, media.path());
    s.StartOn(1);
    s.Run("hpa", "1\r1\r499999\rY\r");
    EXPECT_EQ(PollCountHidden(s.LastRows(3)), "Processing...  OK. TIME=n/500000\nDone.\nVORN>\n");
  }
  {
    BenchScenario s({}, media.path());
    s.StartOn(1);
    EXPECT_THAT(Identified(s), ::testing::EndsWith("Sectors:500000"));
    s.trace.Clear();
    s.Run("nhpa", "yy");
    EXPECT_EQ(s.LastRows(7),
              "■ Do you want to set Native LBA adress? (y/N)\n"
              "Read NHPA command...\n"
              "Native Maximum LBA adress = 78165359\n"
              "■ Continue? (y/N)\n"
              "Sending command...\n"
              "Done.\n"
              "VORN>\n");
    EXPECT_EQ(ExpectNativeMaxBeforeEverySetMax(s), 1u);
    EXPECT_THAT(Identified(s), ::testing::EndsWith("Sectors:78165360"));
  }
  BenchScenario next({}, media.path());
  next.StartOn(1);
  EXPECT_THAT(Identified(next), ::testing::EndsWith("Sectors:78165360"));
}

TEST(Hpa, ChsFormPrintsItsProductAndNoWritesNothing) {
  BenchScenario s;
  s.StartOn(1);
  s.Run("hpa", "0\r0\r1000\r15\r63\rn\r");
  EXPECT_EQ(s.LastRows(16),
            "Soft HPA or Hard HPA (0/1) >0\n"
            "CHS/LBA? (0/1) >0\n"
            "LBA=0\n"
            "Enter new MAX Cyl >1000\n"
            "Enter new MAX Head (0-15) >15\n"
            "Enter new MAX Sector >63\n"
            "SectorNumber:63\n"
            "CylinderLow :232\n"
            "CylinderHigh:3\n"
            "Device/Head :15\n"
            "IN MAX LBA = 1025024\n"
            "SIZE = 512512 Kb\n"
            "Continue (Y/N)? >n\n"
            "User break.\n"
            "Done.\n"
            "VORN>\n");
  const std::vector<uint8_t> commands = s.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0xF9), 0);
  EXPECT_EQ(commands.back(), 0xF8);  // nothing after READ NATIVE MAX ADDRESS
}

// Answers that are no choice, no number, or no value the register bytes can hold make the
// question come again; the last answer of each kind is the one taken.
TEST(Hpa, AnswersThatCannotBeRegisterBytesAreAskedAgain) {
  struct Case {
    const char* answers;
    const char* question;
    int asked;
    const char* last_rows;
  };
  const Case cases[] = {
      {"x\r\r2\r1\r5\r1\r-1\r268435456\rabc\r\r268435455\rq\rN\r", "Enter new MAX LBA >", 5,
       "SectorNumber:255\nCylinderLow :255\nCylinderHigh:255\nDevice/Head :15\n"
       "New MAX LBA = 268435455\nSIZE = 134217728 Kb\nContinue (Y/N)? >q\n"
       "Continue (Y/N)? >N\nUser break.\nDone.\nVORN>\n"},
      // Longer than the field: asked again, never read as its first 40 characters.
      {"0\r1\r0000000000000000000000000000000000000000"
       "12345\r100\rN\r",
       "Enter new MAX LBA >", 2,
       "New MAX LBA = 100\nSIZE = 50 Kb\nContinue (Y/N)? >N\nUser break.\nDone.\nVORN>\n"},
      {"0\r0\r65536\r-1\r65535\r16\r-1\r15\r256\r-5\r255\rN\r", "Enter new MAX Head (0-15) >", 3,
       "SectorNumber:255\nCylinderLow :255\nCylinderHigh:255\nDevice/Head :15\n"
       "IN MAX LBA = 268435456\nSIZE = 134217728 Kb\nContinue (Y/N)? >N\n"
       "User break.\nDone.\nVORN>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    BenchScenario s;
    s.StartOn(1);
    s.Run("hpa", c.answers);
    const std::string rows = s.Rows(3, 24);
    int asked = 0;
    for (size_t at = rows.find(c.question); at != std::string::npos;
         at = rows.find(c.question, at + 1))
      ++asked;
    EXPECT_EQ(asked, c.asked);
    EXPECT_THAT(rows, ::testing::EndsWith(c.last_rows));
    const std::vector<uint8_t> commands = s.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0xF9), 0);
  }
}

// The terminal goes away at a question (input ends there): the questions take no more time,
// HPA ends writing nothing, and VORN ends, so that its drive locks are given back.
TEST(Hpa, InputEndingAtAnyQuestionEndsTheCommandAndVornWritingNothing) {
  for (std::string_view answers : {"", "0\r", "1\r1\r", "1\r1\r1000\r", "0\r0\r10\r2\r"}) {
    SCOPED_TRACE(answers);
    BenchScenario s;
    s.StartOn(1);
    s.h.keys.EndInput();
    s.Run("hpa", answers);
    EXPECT_TRUE(s.h.exit_code.has_value());
    const std::vector<uint8_t> commands = s.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0xF9), 0);
  }
}

// A drive without LBA rejects READ NATIVE MAX ADDRESS: HPA says so twice and asks nothing,
// NHPA says so after its first question; neither sends SET MAX ADDRESS.
TEST(Hpa, DriveRejectingReadNativeMaxIsNeverSentSetMax) {
  BenchScenario s;
  s.StartOn(3);
  s.h.Command("hpa");
  EXPECT_EQ(s.LastRows(6),
            "Read NHPA command executing...\n"
            "This drive not supporting HPA!\n"
            "Done.\n"
            "This drive not supporting HPA!\n"
            "Done.\n"
            "VORN>\n");
  s.Run("nhpa", "y");
  EXPECT_EQ(s.LastRows(5),
            "■ Do you want to set Native LBA adress? (y/N)\n"
            "Read NHPA command...\n"
            "This drive not supporting HPA!\n"
            "Done.\n"
            "VORN>\n");
  const std::vector<uint8_t> commands = s.Commands(0x177);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0xF9), 0);
}

TEST(Hpa, SetMaxThatTheDriveAbortsIsReportedAsFailed) {
  BenchScenario s;
  s.StartOn(5);  // locked: SET MAX ADDRESS is aborted, and both commands say why
  s.Run("hpa", "1\r1\r100\ry\r");
  EXPECT_EQ(PollCountHidden(s.LastRows(4)),
            "Processing...  Fail. TIME=n/500000\nThe drive is locked: UNLOCK it first.\nDone.\n"
            "VORN>\n");
  s.Run("nhpa", "yy");
  EXPECT_EQ(s.LastRows(4),
            "Sending command...\n"
            "Fail. The drive is locked: UNLOCK it first.\n"
            "Done.\n"
            "VORN>\n");
  EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 2), 0x0C);  // "Fail." in light red
}

// A drive that never clears BSY: every wait runs out, each says so, and nothing is sent.
TEST(Hpa, DriveStuckBusyEndsEveryWaitAndIsSentNothing) {
  BenchScenario s;
  s.script.Show({.status = {{0, ata::kStatusBsy}}});
  ShellHarness& stuck = s.h;
  stuck.Start();
  stuck.Run();
  stuck.Type("hpa\r");
  stuck.Run();
  stuck.Type("nhpa\r");
  stuck.Type("y", stuck.clock.NowUs() + 60'000'000);
  stuck.Run();
  EXPECT_EQ(s.Rows(3, 18),
            "VORN>hpa\n"
            " ! ERROR: Drive not ready\n"
            "\n"
            "Read NHPA command executing...\n"
            " ! ERROR: Drive not ready\n"
            "Done.\n"
            " ! ERROR: Drive not ready\n"
            "Done.\n"
            "VORN>nhpa\n"
            " ! ERROR: Drive not ready\n"
            "\n"
            "■ Do you want to set Native LBA adress? (y/N)\n"
            "Read NHPA command...\n"
            " ! ERROR: Drive not ready\n"
            "Done.\n"
            "VORN>\n");
  const auto writes = s.trace.Writes();
  EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<uint16_t, uint16_t>{0x1F7, 0xF9}),
            0);  // no SET MAX ADDRESS
}

TEST(Hpa, NhpaAnsweredNoWritesNothing) {
  for (const char* answers : {"n", "\r", "yn", "yx"}) {
    SCOPED_TRACE(answers);
    BenchScenario s;
    s.StartOn(1);
    s.Run("nhpa", answers);
    EXPECT_EQ(s.LastRows(2), "Done.\nVORN>\n");
    EXPECT_NE(s.h.Row(s.h.CursorY() - 2).find("(y/N)"), std::string::npos);
    const std::vector<uint8_t> commands = s.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0xF9), 0);
  }
}

}  // namespace
}  // namespace vorn::test
