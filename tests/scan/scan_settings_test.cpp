#include "scan/scan_settings.h"

#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace vorn::test {
namespace {

using ScanSettingsTest = ScanFixture;

TEST_F(ScanSettingsTest, MissingFileGivesTheMissingKeyValuesAndTheWholeDrive) {
  v->scan_settings.RemapEnabled = v->scan_settings.LoopPasses = v->scan_settings.AdvancedLog = true;
  LoadScanSettings(*v);
  const ScanSettings& s = v->scan_settings;
  EXPECT_FALSE(s.LbaMode);
  EXPECT_EQ(s.StartCylinder, 0);
  EXPECT_EQ(s.EndCylinder, 999);
  EXPECT_EQ(s.StartLba, 0);
  EXPECT_EQ(s.EndLba, 1000 * 16 * 63 - 1);
  EXPECT_EQ(s.TimeoutSeconds, 10);
  EXPECT_EQ(s.MenuColumn, 20);
  EXPECT_EQ(s.MenuRow, 5);
  EXPECT_TRUE(s.LbaAllowed);
  EXPECT_FALSE(s.LogEnabled || s.StandbyAfterScan || s.RemapEnabled || s.LoopPasses ||
               s.AdvancedLog);
}

TEST_F(ScanSettingsTest, FlagIsOnOnlyForTheNumberOne) {
  const struct {
    const char* stored;
    bool on;
  } cases[] = {{"1", true},  {"+1", true}, {"$1", true},   {"2", false},
               {"0", false}, {"", false},  {"yes", false}, {"1 ", false}};
  for (const auto& c : cases) {
    WriteFile("vorn.cfg", std::string("#SCAN_LOG=") + c.stored + "\r\n#SCAN_LBA=" + c.stored +
                              "\r\n#SCAN_SLEEP=" + c.stored + "\r\n");
    LoadScanSettings(*v);
    EXPECT_EQ(v->scan_settings.LogEnabled, c.on) << c.stored;
    EXPECT_EQ(v->scan_settings.LbaMode, c.on) << c.stored;
    EXPECT_EQ(v->scan_settings.StandbyAfterScan, c.on) << c.stored;
  }
}

TEST_F(ScanSettingsTest, ConsistencyRulesKeepTheRangeInsideTheDrive) {
  constexpr int32_t kLastLba = 1000 * 16 * 63 - 1;
  // Each case changes a whole-drive setting and states the fields that differ afterwards.
  using Change = void (*)(ScanSettings&);
  const struct {
    const char* what;
    Change in;
    Change want;
  } cases[] = {
      {"end cylinder below start becomes the last",
       [](ScanSettings& s) { s.StartCylinder = 500, s.EndCylinder = 100; },
       [](ScanSettings& s) { s.StartCylinder = 500; }},
      {"start cylinder beyond the drive becomes 0",
       [](ScanSettings& s) { s.StartCylinder = 1000, s.EndCylinder = 2000; }, [](ScanSettings&) {}},
      {"end 0 is the end of the drive", [](ScanSettings& s) { s.EndCylinder = 0, s.EndLba = 0; },
       [](ScanSettings&) {}},
      {"start LBA beyond the drive becomes 0",
       [](ScanSettings& s) { s.StartLba = kLastLba + 1, s.EndLba = 5; },
       [](ScanSettings& s) { s.EndLba = 5; }},
      {"start LBA above end LBA survives", [](ScanSettings& s) { s.StartLba = 9000, s.EndLba = 5; },
       [](ScanSettings& s) { s.StartLba = 9000, s.EndLba = 5; }},
      {"end LBA beyond the drive becomes the last",
       [](ScanSettings& s) { s.EndLba = kLastLba + 1; }, [](ScanSettings&) {}},
      {"time-out 0 becomes 10", [](ScanSettings& s) { s.TimeoutSeconds = 0; },
       [](ScanSettings&) {}},
      {"time-out 201 becomes 10", [](ScanSettings& s) { s.TimeoutSeconds = 201; },
       [](ScanSettings&) {}},
      {"time-out 200 stays", [](ScanSettings& s) { s.TimeoutSeconds = 200; },
       [](ScanSettings& s) { s.TimeoutSeconds = 200; }},
      {"menu past the right edge goes to column 2", [](ScanSettings& s) { s.MenuColumn = 38; },
       [](ScanSettings& s) { s.MenuColumn = 2; }},
      {"menu at the right edge stays", [](ScanSettings& s) { s.MenuColumn = 37; },
       [](ScanSettings& s) { s.MenuColumn = 37; }},
      {"menu below the bottom goes to row 2", [](ScanSettings& s) { s.MenuRow = 14; },
       [](ScanSettings& s) { s.MenuRow = 2; }},
      {"menu far off the left goes to column 2", [](ScanSettings& s) { s.MenuColumn = -50; },
       [](ScanSettings& s) { s.MenuColumn = 2; }},
      {"negative starts mean the first sector",
       [](ScanSettings& s) { s.StartCylinder = -5, s.StartLba = -7; }, [](ScanSettings&) {}},
  };
  const ScanSettings whole{.StartCylinder = 0,
                           .EndCylinder = 999,
                           .StartLba = 0,
                           .EndLba = kLastLba,
                           .TimeoutSeconds = 10,
                           .LbaAllowed = true,
                           .MenuColumn = 20,
                           .MenuRow = 5};
  for (const auto& c : cases) {
    v->scan_settings = whole;
    c.in(v->scan_settings);
    NormalizeScanSettings(*v);
    ScanSettings want = whole;
    c.want(want);
    const ScanSettings& got = v->scan_settings;
    EXPECT_EQ(got.StartCylinder, want.StartCylinder) << c.what;
    EXPECT_EQ(got.EndCylinder, want.EndCylinder) << c.what;
    EXPECT_EQ(got.StartLba, want.StartLba) << c.what;
    EXPECT_EQ(got.EndLba, want.EndLba) << c.what;
    EXPECT_EQ(got.TimeoutSeconds, want.TimeoutSeconds) << c.what;
    EXPECT_EQ(got.MenuColumn, want.MenuColumn) << c.what;
    EXPECT_EQ(got.MenuRow, want.MenuRow) << c.what;
  }
}

TEST_F(ScanSettingsTest, LbaModeFallsBackToChsOnADriveWithoutLba) {
  Build({.cylinders = 615, .heads = 4, .sectors = 17, .capacity = 615 * 4 * 17, .lba = false});
  WriteFile("vorn.cfg", "#SCAN_LBA=1\r\n");
  LoadScanSettings(*v);
  EXPECT_FALSE(v->scan_settings.LbaAllowed);
  EXPECT_FALSE(v->scan_settings.LbaMode);
}

TEST_F(ScanSettingsTest, MenuPositionOutsideTheByteIsTakenAsTheNearestAndMovedOnScreen) {
  const struct {
    const char* x;
    const char* y;
    int8_t column, row;
  } cases[] = {
      {"70", "5", 2, 5}, {"300", "-300", 2, 2}, {"-128", "127", 2, 2}, {"36", "13", 36, 13}};
  for (const auto& c : cases) {
    WriteFile("vorn.cfg", std::string("#SCAN_MENUX=") + c.x + "\r\n#SCAN_MENUY=" + c.y + "\r\n");
    LoadScanSettings(*v);
    EXPECT_EQ(v->scan_settings.MenuColumn, c.column) << c.x;
    EXPECT_EQ(v->scan_settings.MenuRow, c.row) << c.y;
  }
}

TEST_F(ScanSettingsTest, SaveStoresTheTenKeysAndLoadReadsThemBack) {
  v->scan_settings = {.LbaMode = true,
                      .StartCylinder = 3,
                      .EndCylinder = 40,
                      .StartLba = 3024,
                      .EndLba = 40320,
                      .TimeoutSeconds = 25,
                      .LogEnabled = true,
                      .LbaAllowed = true,
                      .StandbyAfterScan = true,
                      .MenuColumn = 30,
                      .MenuRow = 7};
  SaveScanSettings(*v);
  const std::string cfg = ReadFile("vorn.cfg");
  for (const char* line : {"#SCAN_LBA=1", "#SCAN_STARTCYL=3", "#SCAN_STARTLBA=3024", "#SCAN_LOG=1",
                           "#SCAN_ENDCYL=40", "#SCAN_ENDLBA=40320", "#SCAN_TIMEOUT=25",
                           "#SCAN_MENUX=30", "#SCAN_MENUY=7", "#SCAN_SLEEP=1"})
    EXPECT_NE(cfg.find(line), std::string::npos) << line;
  v->scan_settings = {};
  LoadScanSettings(*v);
  const ScanSettings& s = v->scan_settings;
  EXPECT_TRUE(s.LbaMode && s.LogEnabled && s.StandbyAfterScan);
  EXPECT_EQ(s.StartLba, 3024);
  EXPECT_EQ(s.EndCylinder, 40);
  EXPECT_EQ(s.TimeoutSeconds, 25);
  EXPECT_EQ(s.MenuColumn, 30);
}

TEST(ScanMenuItemTexts, ShowLabelsInWhiteAndValuesInYellow) {
  const ScanSettings s{.LbaMode = true,
                       .LoopPasses = false,
                       .StartCylinder = 12,
                       .EndCylinder = 999,
                       .StartLba = 0,
                       .EndLba = 1007999,
                       .TimeoutSeconds = 10,
                       .LogEnabled = true,
                       .RemapEnabled = false,
                       .AdvancedLog = true,
                       .StandbyAfterScan = false};
  const auto items = ScanMenuItemTexts(s);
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
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], want[i]) << i + 1;
}

}  // namespace
}  // namespace vorn::test
