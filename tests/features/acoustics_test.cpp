// SPDX-License-Identifier: GPL-2.0-or-later
// AAM on the simulated bench: the level shown, the keys that change it while the drive seeks,
// the SET FEATURES writes, and the failure line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "features/feature_scenario.h"
#include "support/register_driver.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;
using Write = std::pair<uint16_t, uint16_t>;

std::string AamBench(int level, const std::string& tail = "") {
  return sim::testing::OneDrive("features = [\"aam\"]\naam_level = " + std::to_string(level), tail);
}

// Keys pressed a second apart, each taken by its own pass of two seeks, then Enter. A 0 comes
// with the scan code after it, as an extended key does.
void RunAam(BenchScenario& s, const std::string& keys) {
  s.h.Type("aam");
  s.h.Key(kKeyEnter);
  uint64_t at = s.h.clock.NowUs() + 3'000'000;
  const std::string all = keys + "\r";
  for (size_t i = 0; i < all.size(); ++i) {
    s.h.Key(static_cast<uint8_t>(all[i]), at);
    if (all[i] == 0) s.h.Key(static_cast<uint8_t>(all[++i]), at);
    at += 1'000'000;
  }
  s.h.Run();
}

// The row the status messages overwrite in place: the one before "Done.".
std::string StatusRow(const BenchScenario& s) {
  return s.h.Row(s.h.CursorY() - 2);
}

std::string CurrentSetting(const BenchScenario& s) {
  for (int row = 3; row <= 24; ++row)
    if (s.h.Row(row).starts_with("Current setting : ")) return s.h.Row(row).substr(18);
  return {};
}

TEST(Aam, KeysSetTheLevelThatIdShowsAfterwards) {
  struct Case {
    int level;
    std::string key;
    const char* shown;   // the current setting before any key
    const char* status;  // the status row after the key
    int after;           // the level the drive keeps (0: disabled)
  };
  const Case cases[] = {
      {0xFE, "m", "Maximum perfomance.", "Minimum acoustic emanation level...", 0x80},
      {0xFE, "L", "Maximum perfomance.", "Middle perfomance...", 0xC0},
      {0x80, "p", "Minimum acoustic emanation level.", "Maximum perfomance...", 0xFE},
      {0xFE, "d", "Maximum perfomance.", "Automatic Acoustic Management disabled...", 0},
      {0x80, "+", "Minimum acoustic emanation level.", "AAM level = 1", 0x81},
      {0xC0, "-", "AAM level = 64", "AAM level = 63", 0xBF},
      {0xFD, "+", "AAM level = 125", "Maximum perfomance...", 0xFE},
      {0x81, "-", "AAM level = 1", "Minimum acoustic emanation level...", 0x80},
      {0, "+", "AAM Disabled (maximum perfomance).", "Maximum perfomance...", 0xFE},
      {0, "-", "AAM Disabled (maximum perfomance).", "Maximum perfomance...", 0xFE},
      // "+" steps from the level the drive reports now, not from the one I read before "m".
      {0xFE, "m+", "Maximum perfomance.", "AAM level = 1", 0x81},
      {0xC0, "x", "AAM level = 64", "Seeking... Now you can adjust AAM.", 0xC0},
      // Down and Right arrive as 0, 50h ("P") and 0, 4Dh ("M"): keys of their own, not letters.
      {0xC0, std::string("\0\x50\0\x4D", 4), "AAM level = 64", "Seeking... Now you can adjust AAM.",
       0xC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.key[0]));
    BenchScenario s(AamBench(c.level));
    s.StartOn(1);
    RunAam(s, c.key);
    EXPECT_EQ(CurrentSetting(s), c.shown);
    EXPECT_EQ(StatusRow(s), c.status);
    EXPECT_EQ(s.LastRows(2), "Done.\nVORN>\n");
    s.h.Command("id");
    EXPECT_THAT(s.Rows(3, 24), HasSubstr("AAM:def=254 curr=" + std::to_string(c.after) + "\n"));
  }
}

TEST(Aam, ShowsTheKeyHelpAndWritesSetFeaturesInItsOrder) {
  BenchScenario s(AamBench(0x80));
  s.StartOn(1);
  RunAam(s, "+d");
  EXPECT_EQ(s.LastRows(14),
            "Current setting : Minimum acoustic emanation level.\n"
            "Press: <D> - disable AAM\n"
            "       <P> - maximum perfomance\n"
            "       <L> - middle perfomance (try if +/- not work)\n"
            "       <M> - minimum acoustic emanation level\n"
            "              (lowest speed)\n"
            "  <+>, <-> - intermediate acoustic management levels\n"
            "                126 - max. perfomance (disable AAM);\n"
            "                0   - minimum acoustic emanation level.\n"
            "   <ENTER> - finish.\n"
            "\n"
            "Automatic Acoustic Management disabled...\n"
            "Done.\n"
            "VORN>\n");
  // The four writes up to each SET FEATURES: "+" writes the level, "D" no count at all (the
  // write before its features is a refresh's select).
  std::vector<std::vector<Write>> set_features;
  const std::vector<Write> writes = s.trace.Writes();
  for (size_t i = 3; i < writes.size(); ++i)
    if (writes[i] == Write{0x1F7, 0xEF})
      set_features.emplace_back(writes.begin() + static_cast<long>(i) - 3,
                                writes.begin() + static_cast<long>(i) + 1);
  EXPECT_EQ(set_features, (std::vector<std::vector<Write>>{
                              {{0x1F1, 0x42}, {0x1F2, 0x81}, {0x1F6, 0x00}, {0x1F7, 0xEF}},
                              {{0x1F6, 0xA0}, {0x1F1, 0xC2}, {0x1F6, 0x00}, {0x1F7, 0xEF}},
                          }));
}

// Seeks that fail leave ERR: the pass ends the loop with the failure line, whatever key came.
TEST(Aam, ErrorEndsTheLoopWithTheFailureLine) {
  BenchScenario s(AamBench(0xFE, "[[drive.defect]]\nlba = 0\nerror = [\"idnf\"]\n"));
  s.StartOn(1);
  s.h.Command("aam");
  EXPECT_EQ(s.LastRows(4),
            "Seeking... Now you can adjust AAM.\n"
            "Fail. AAM may be configured incorrectly, check it!\n"
            "Done.\n"
            "VORN>\n");
  EXPECT_EQ(s.h.Attr(1, s.h.CursorY() - 2), 0x0C);
}

TEST(Aam, DriveWithoutTheFeatureSetIsSentNothing) {
  BenchScenario s(sim::testing::OneDrive("features = [\"smart\"]"));
  s.StartOn(1);
  s.h.Command("aam");
  EXPECT_EQ(s.LastRows(4),
            "Automatic Acoustic Management\n"
            "AAM is not supported by this HDD.\n"
            "Done.\n"
            "VORN>\n");
  EXPECT_THAT(s.Commands(), ::testing::Not(::testing::Contains(0xEF)));
}

}  // namespace
}  // namespace vorn::test
