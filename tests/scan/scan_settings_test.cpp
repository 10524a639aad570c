// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan_settings.h"

#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace vorn::test {
namespace {

using ScanSettingsTest = ScanFixture;

// Checks how the scan settings are loaded from vorn.cfg, fitted to the drive, saved again and
// shown as menu texts. The tests on ScanFixture work through v: they write a file or fill
// v->scan_settings, call the load, normalize or save routine, and compare the fields left in v.
// Expected ranges follow from a drive of 1000 cylinders, 16 heads and 63 sectors, except where a
// test calls Build for another one. The menu text test needs no drive and works on a plain
// ScanSettings value.
TEST_F(ScanSettingsTest, MissingFileGivesTheMissingKeyValuesAndTheWholeDrive) {
  // These three are not among the ten stored keys, so the file can never set them. Starting from
  // true shows that a load switches them off rather than leaving them as they were.
  v->scan_settings.remap_enabled = v->scan_settings.loop_passes = v->scan_settings.advanced_log =
      true;
  LoadScanSettings(*v);
  const ScanSettings& s = v->scan_settings;
  EXPECT_FALSE(s.lba_mode);
  EXPECT_EQ(s.start_cylinder, 0);
  EXPECT_EQ(s.end_cylinder, 999);
  EXPECT_EQ(s.start_lba, 0);
  // Sectors count from 0: 1000 * 16 * 63 = 1008000 of them, so the last is 1007999.
  EXPECT_EQ(s.end_lba, 1000 * 16 * 63 - 1);
  EXPECT_EQ(s.timeout_seconds, 10);
  EXPECT_EQ(s.menu_column, 20);
  EXPECT_EQ(s.menu_row, 5);
  EXPECT_TRUE(s.lba_allowed);
  EXPECT_FALSE(s.log_enabled || s.standby_after_scan || s.remap_enabled || s.loop_passes ||
               s.advanced_log);
}

// The stored text counts by its numeric value: "+1" and "$1" (hexadecimal) are both 1, while 2 is
// a valid number that still leaves the flag off. "1 " fails because TextToInt skips blanks in
// front of a number but not behind it.
TEST_F(ScanSettingsTest, FlagIsOnOnlyForTheNumberOne) {
  const struct {
    const char* stored;
    bool on;
  } cases[] = {{"1", true},  {"+1", true}, {"$1", true},   {"2", false},
               {"0", false}, {"", false},  {"yes", false}, {"1 ", false}};
  for (const auto& c : cases) {
    // All three flags get the same text, so one file per case covers them together.
    WriteFile("vorn.cfg", std::string("#SCAN_LOG=") + c.stored + "\r\n#SCAN_LBA=" + c.stored +
                              "\r\n#SCAN_SLEEP=" + c.stored + "\r\n");
    LoadScanSettings(*v);
    EXPECT_EQ(v->scan_settings.log_enabled, c.on) << c.stored;
    // LBA mode can come on here only because the fixture's drive allows LBA; without that the same
    // "1" is overruled.
    EXPECT_EQ(v->scan_settings.lba_mode, c.on) << c.stored;
    EXPECT_EQ(v->scan_settings.standby_after_scan, c.on) << c.stored;
  }
}

// Cylinders and LBAs follow different rules: 500 to 100 becomes 500 to 999 for cylinders, but an
// LBA range of 9000 to 5 is kept. Limits are tested on both sides, such as time-out 200, which
// stays, and 201, which becomes 10.
TEST_F(ScanSettingsTest, ConsistencyRulesKeepTheRangeInsideTheDrive) {
  // Being constexpr, it can be read in the lambdas below without a capture. They must stay free of
  // captures, or they no longer convert to the function pointer type Change.
  constexpr int32_t kLastLba = 1000 * 16 * 63 - 1;
  // Each case changes a whole-drive setting and states the fields that differ afterwards.
  using Change = void (*)(ScanSettings&);
  const struct {
    const char* what;
    Change in;
    // Applied to a fresh copy of the whole-drive settings, not to the result of the first change.
    // An empty body therefore demands that normalizing brings back every compared whole-drive
    // value.
    Change want;
  } cases[] = {
      {"end cylinder below start becomes the last",
       [](ScanSettings& s) { s.start_cylinder = 500, s.end_cylinder = 100; },
       [](ScanSettings& s) { s.start_cylinder = 500; }},
      {"start cylinder beyond the drive becomes 0",
       [](ScanSettings& s) { s.start_cylinder = 1000, s.end_cylinder = 2000; },
       [](ScanSettings&) {}},
      {"end 0 is the end of the drive", [](ScanSettings& s) { s.end_cylinder = 0, s.end_lba = 0; },
       [](ScanSettings&) {}},
      {"start LBA beyond the drive becomes 0",
       [](ScanSettings& s) { s.start_lba = kLastLba + 1, s.end_lba = 5; },
       [](ScanSettings& s) { s.end_lba = 5; }},
      {"start LBA above end LBA survives",
       [](ScanSettings& s) { s.start_lba = 9000, s.end_lba = 5; },
       [](ScanSettings& s) { s.start_lba = 9000, s.end_lba = 5; }},
      {"end LBA beyond the drive becomes the last",
       [](ScanSettings& s) { s.end_lba = kLastLba + 1; }, [](ScanSettings&) {}},
      {"time-out 0 becomes 10", [](ScanSettings& s) { s.timeout_seconds = 0; },
       [](ScanSettings&) {}},
      {"time-out 201 becomes 10", [](ScanSettings& s) { s.timeout_seconds = 201; },
       [](ScanSettings&) {}},
      {"time-out 200 stays", [](ScanSettings& s) { s.timeout_seconds = 200; },
       [](ScanSettings& s) { s.timeout_seconds = 200; }},
      {"menu past the right edge goes to column 2", [](ScanSettings& s) { s.menu_column = 38; },
       [](ScanSettings& s) { s.menu_column = 2; }},
      {"menu at the right edge stays", [](ScanSettings& s) { s.menu_column = 37; },
       [](ScanSettings& s) { s.menu_column = 37; }},
      {"menu below the bottom goes to row 2", [](ScanSettings& s) { s.menu_row = 14; },
       [](ScanSettings& s) { s.menu_row = 2; }},
      {"menu far off the left goes to column 2", [](ScanSettings& s) { s.menu_column = -50; },
       [](ScanSettings& s) { s.menu_column = 2; }},
      {"negative starts mean the first sector",
       [](ScanSettings& s) { s.start_cylinder = -5, s.start_lba = -7; }, [](ScanSettings&) {}},
  };
  // These values must themselves satisfy all the rules, because each case expects the fields it
  // does not mention to come through unchanged. The designators have to keep the order in which
  // ScanSettings declares its members.
  const ScanSettings whole{.start_cylinder = 0,
                           .end_cylinder = 999,
                           .start_lba = 0,
                           .end_lba = kLastLba,
                           .timeout_seconds = 10,
                           .lba_allowed = true,
                           .menu_column = 20,
                           .menu_row = 5};
  for (const auto& c : cases) {
    // Starting over each time keeps a value changed by one case from reaching the next.
    v->scan_settings = whole;
    c.in(v->scan_settings);
    NormalizeScanSettings(*v);
    ScanSettings want = whole;
    c.want(want);
    const ScanSettings& got = v->scan_settings;
    EXPECT_EQ(got.start_cylinder, want.start_cylinder) << c.what;
    EXPECT_EQ(got.end_cylinder, want.end_cylinder) << c.what;
    EXPECT_EQ(got.start_lba, want.start_lba) << c.what;
    EXPECT_EQ(got.end_lba, want.end_lba) << c.what;
    EXPECT_EQ(got.timeout_seconds, want.timeout_seconds) << c.what;
    EXPECT_EQ(got.menu_column, want.menu_column) << c.what;
    EXPECT_EQ(got.menu_row, want.menu_row) << c.what;
  }
}

TEST_F(ScanSettingsTest, LbaModeFallsBackToChsOnADriveWithoutLba) {
  // A drive of 615 * 4 * 17 = 41820 sectors that can be addressed by cylinder, head and sector
  // only.
  Build({.cylinders = 615, .heads = 4, .sectors = 17, .capacity = 615 * 4 * 17, .lba = false});
  WriteFile("vorn.cfg", "#SCAN_LBA=1\r\n");
  LoadScanSettings(*v);
  // lba_allowed has no key of its own; the load takes it from the drive, and it then overrides the
  // stored request for LBA mode.
  EXPECT_FALSE(v->scan_settings.lba_allowed);
  EXPECT_FALSE(v->scan_settings.lba_mode);
}

TEST_F(ScanSettingsTest, MenuPositionOutsideTheByteIsTakenAsTheNearestAndMovedOnScreen) {
  const struct {
    const char* x;
    const char* y;
    // The stored numbers may exceed what int8_t holds (-128 to 127). 300 and -300 do, and like the
    // in-range but off-screen 70 they end at 2. Row 13 is the last that stays, since 14 is moved.
    int8_t column, row;
  } cases[] = {
      {"70", "5", 2, 5}, {"300", "-300", 2, 2}, {"-128", "127", 2, 2}, {"36", "13", 36, 13}};
  for (const auto& c : cases) {
    WriteFile("vorn.cfg", std::string("#SCAN_MENUX=") + c.x + "\r\n#SCAN_MENUY=" + c.y + "\r\n");
    LoadScanSettings(*v);
    EXPECT_EQ(v->scan_settings.menu_column, c.column) << c.x;
    EXPECT_EQ(v->scan_settings.menu_row, c.row) << c.y;
  }
}

// Each stored value differs from the one a missing key would give, so a key that was not saved or
// not read back cannot pass unnoticed where it is compared. The LBAs are the first sectors of
// cylinders 3 and 40: 3 * 1008 = 3024 and 40 * 1008 = 40320.
TEST_F(ScanSettingsTest, SaveStoresTheTenKeysAndLoadReadsThemBack) {
  v->scan_settings = {.lba_mode = true,
                      .start_cylinder = 3,
                      .end_cylinder = 40,
                      .start_lba = 3024,
                      .end_lba = 40320,
                      .timeout_seconds = 25,
                      .log_enabled = true,
                      .lba_allowed = true,
                      .standby_after_scan = true,
                      .menu_column = 30,
                      .menu_row = 7};
  SaveScanSettings(*v);
  const std::string cfg = ReadFile("vorn.cfg");
  // Each key is searched for on its own, so the order of the lines in the file is left open.
  for (const char* line : {"#SCAN_LBA=1", "#SCAN_STARTCYL=3", "#SCAN_STARTLBA=3024", "#SCAN_LOG=1",
                           "#SCAN_ENDCYL=40", "#SCAN_ENDLBA=40320", "#SCAN_TIMEOUT=25",
                           "#SCAN_MENUX=30", "#SCAN_MENUY=7", "#SCAN_SLEEP=1"})
    EXPECT_NE(cfg.find(line), std::string::npos) << line;
  // Wipes the values just saved, so that what is compared below can only come from the file.
  v->scan_settings = {};
  LoadScanSettings(*v);
  const ScanSettings& s = v->scan_settings;
  EXPECT_TRUE(s.lba_mode && s.log_enabled && s.standby_after_scan);
  EXPECT_EQ(s.start_lba, 3024);
  EXPECT_EQ(s.end_cylinder, 40);
  EXPECT_EQ(s.timeout_seconds, 25);
  EXPECT_EQ(s.menu_column, 30);
}

TEST(ScanMenuItemTexts, ShowLabelsInWhiteAndValuesInYellow) {
  const ScanSettings s{.lba_mode = true,
                       .loop_passes = false,
                       .start_cylinder = 12,
                       .end_cylinder = 999,
                       .start_lba = 0,
                       .end_lba = 1007999,
                       .timeout_seconds = 10,
                       .log_enabled = true,
                       .remap_enabled = false,
                       .advanced_log = true,
                       .standby_after_scan = false};
  const auto items = ScanMenuItemTexts(s);
  // A colour code takes at most two digits, so the digits after \14 are the value: \1412 is colour
  // 14 and the text 12, and \140 is colour 14 and a 0. "ON " carries a blank to be as wide as
  // "OFF".
  const char* want[] = {R"(\15Scan in : \14LBA)",
                        R"(\15Starting CYL : \1412)",
                        R"(\15Starting LBA : \140)",
                        R"(\15LOG : \14ON )",
                        R"(\15Remap : \14OFF)",
                        R"(\15Ending CYL : \14999)",
                        R"(\15Ending LBA : \141007999)",
                        R"(\15Timeout(sec) : \1410)",
                        R"(\15Advanced LBA log for copy : \14ON )",
                        R"(\15Standby after scan : \14OFF)",
                        R"(\15Loop the test/repair : \14OFF)"};
  // The bound comes from the items, so a new menu item needs its text in want as well. Failures
  // print the item number counted from 1.
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], want[i]) << i + 1;
}

}  // namespace
}  // namespace vorn::test
