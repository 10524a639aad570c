// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;

// Drives the scan's menu by queuing keys on a scripted keyboard, running RunScanMenu on them, and
// reading the settings, the screen and vorn.cfg afterwards. Keys have to be queued before Finish,
// because the menu takes them in order and ends on the last one. One Vorn serves a whole test, so
// a second Finish runs with what the first one left.
constexpr int32_t kLastLba = 1000 * 16 * 63 - 1;

class ScanMenu : public ScanFixture {
 protected:
  // Counts from item 1, so the selection has to be there when these keys are read.
  void Select(int item) {
    for (int i = 1; i < item; ++i) keys.PushExtended(kDown);
  }
  // Opens the item's prompt from the first item, types the line, and goes back to item 1.
  void Enter(int item, std::string_view line) {
    Select(item);
    keys.Push(kKeyEnter);
    keys.PushText(line);
    keys.Push(kKeyEnter);
    keys.PushExtended(kHome);
  }
  // 0 stands for F4, which is an extended key and cannot be passed as one byte. F4 and Ctrl-Enter
  // make the menu return true, Esc false.
  bool Finish(uint8_t key = 0) {
    if (key == 0)
      keys.PushExtended(kF4);
    else
      keys.Push(key);
    return RunScanMenu(*v);
  }
  const ScanSettings& s() const { return v->scan_settings; }
};

TEST_F(ScanMenu, EndOfZeroMeansTheEndOfTheDrive) {
  Enter(6, "0");
  Enter(7, "0");
  EXPECT_TRUE(Finish());
  EXPECT_EQ(s().end_cylinder, 999);
  EXPECT_EQ(s().end_lba, kLastLba);
}

// A number outside the limits becomes 10, while an empty line or text that is no number gives 60:
// "x" comes right after 45 and does not keep it.
TEST_F(ScanMenu, TimeOutPromptDefaultsAndLimits) {
  const struct {
    const char* typed;
    int32_t want;
  } cases[] = {{"", 60}, {"0", 10}, {"201", 10}, {"-5", 10}, {"45", 45}, {"x", 60}};
  for (const auto& c : cases) {
    Enter(8, c.typed);
    Finish(kKeyEsc);
    EXPECT_EQ(s().timeout_seconds, c.want) << '"' << c.typed << '"';
  }
}

// LBA 500000 lies in cylinder 496 (1008 sectors each) and passes the stored end of 100, so the end
// moves to the drive's last sector. Later cylinder 5 gives LBA 5040, and end LBA 20000 gives
// cylinder 19.
TEST_F(ScanMenu, StartPromptsMoveAStoredEndBelowTheStartAndKeepTheRangesInStep) {
  WriteFile("vorn.cfg", "#SCAN_ENDLBA=100\r\n#SCAN_ENDCYL=3\r\n");
  Enter(3, "500000");
  EXPECT_TRUE(Finish());
  EXPECT_EQ(s().start_lba, 500000);
  EXPECT_EQ(s().start_cylinder, 500000 / (16 * 63));
  EXPECT_EQ(s().end_lba, kLastLba);
  Enter(2, "5");
  Enter(7, "20000");
  EXPECT_FALSE(Finish(kKeyEsc));
  EXPECT_EQ(s().start_cylinder, 5);
  EXPECT_EQ(s().start_lba, 5 * 16 * 63);
  EXPECT_EQ(s().end_lba, 20000);
  EXPECT_EQ(s().end_cylinder, 20000 / (16 * 63));
}

TEST_F(ScanMenu, DigitOnAStartItemOpensItsPromptWithAnEmptyLine) {
  Select(3);
  keys.Push('7');  // read 5
  keys.PushText("12");
  keys.Push(kKeyEnter);
  keys.PushExtended(kDown);
  keys.Push('5');  // item 4: digits do nothing
  std::string first, second, input;
  uint8_t attr = 0;
  // Each extended key takes two reads, so the two Downs are reads 1 to 4 and the 7 is read 5.
  // Before read 6 the prompt is open and nothing is typed in it yet.
  watched.before_read[6] = [&] {
    first = Row(5, 20, 63);
    second = Row(6, 20, 63);
    input = Row(7, 20, 63);
    attr = console.GetCell(20, 7).attr;
  };
  EXPECT_TRUE(Finish());
  EXPECT_EQ(first, std::string(13, ' ') + "Enter New START LBA" + std::string(12, ' '));
  EXPECT_EQ(second, std::string(17, ' ') + "(0-1007999)" + std::string(16, ' '));
  EXPECT_EQ(input, std::string(44, ' '));
  EXPECT_EQ(attr, 0x1F);
  // 12 and not 712: the digit that opened the prompt is dropped.
  EXPECT_EQ(s().start_lba, 12);
  EXPECT_FALSE(s().log_enabled);

  Select(2);
  keys.Push('9');
  keys.PushText("7");
  keys.Push(kKeyEnter);
  EXPECT_TRUE(Finish());
  EXPECT_EQ(s().start_cylinder, 7) << "the 9 that opened the START cylinder prompt is not typed";
  EXPECT_EQ(s().start_lba, 7 * 16 * 63);
}

TEST_F(ScanMenu, LbaToggleFallsBackAtOnceOnADriveWithoutLba) {
  Build({.cylinders = 615, .heads = 4, .sectors = 17, .capacity = 615 * 4 * 17, .lba = false});
  keys.Push(' ');
  EXPECT_TRUE(Finish());
  EXPECT_FALSE(s().lba_mode);
  EXPECT_EQ(v->scan.menu.items[0], R"(\15Scan in : \14CHS)");
}

// The third Space comes when the loop is already on, two items above the last, and must not bring
// the advanced log back.
TEST_F(ScanMenu, LoopTurnsTheAdvancedLogOffAndKeepsItOff) {
  Select(9);
  keys.Push(' ');
  keys.PushExtended(kEnd);
  keys.Push(' ');
  keys.PushExtended(kUp);
  keys.PushExtended(kUp);
  keys.Push(' ');
  EXPECT_TRUE(Finish());
  EXPECT_TRUE(s().loop_passes);
  EXPECT_FALSE(s().advanced_log);
}

TEST_F(ScanMenu, MenuAtColumn70IsMovedToColumn2) {
  WriteFile("vorn.cfg", "#SCAN_MENUX=70\r\n");
  uint8_t title_attr = 0, left_attr = 0;
  // The colours are taken before the first key is read, while the menu is still on the screen.
  watched.before_read[1] = [&] {
    title_attr = console.GetCell(2, 5).attr;
    left_attr = console.GetCell(1, 5).attr;
  };
  EXPECT_FALSE(Finish(kKeyEsc));
  EXPECT_EQ(s().menu_column, 2);
  EXPECT_EQ(title_attr, 0x7F) << "the title row, white on light grey, starts at column 2";
  EXPECT_EQ(left_attr, 0x07);
}

TEST_F(ScanMenu, EscLeavesVornCfgUntouchedAndBothFinishKeysSaveAllTenKeys) {
  WriteFile("vorn.cfg", "#DEVICE=1\r\n#SCAN_TIMEOUT=30\r\n");
  const std::string before = ReadFile("vorn.cfg");
  Select(4);
  keys.Push(' ');
  EXPECT_FALSE(Finish(kKeyEsc));
  EXPECT_TRUE(s().log_enabled) << "the edited values stay in memory";
  EXPECT_EQ(ReadFile("vorn.cfg"), before);
  for (uint8_t finish : {uint8_t{0}, kKeyCtrlEnter}) {
    // Without the old file, each finish key has to write all the keys itself.
    std::filesystem::remove(Path("vorn.cfg"));
    EXPECT_TRUE(Finish(finish));
    const std::string cfg = ReadFile("vorn.cfg");
    // Stored one at a time in this order, so a new file holds them in it.
    size_t previous = 0;
    for (const char* key :
         {"#SCAN_LBA=", "#SCAN_STARTCYL=", "#SCAN_STARTLBA=", "#SCAN_LOG=", "#SCAN_ENDCYL=",
          "#SCAN_ENDLBA=", "#SCAN_TIMEOUT=", "#SCAN_MENUX=", "#SCAN_MENUY=", "#SCAN_SLEEP="}) {
      const size_t at = cfg.find(key);
      ASSERT_NE(at, std::string::npos) << key << ' ' << int{finish};
      EXPECT_GE(at, previous) << key;
      previous = at;
    }
  }
}

// The capitals come after d, d and s and must leave the menu where those put it. The 14 characters
// written from column 5 leave the cursor at column 19.
TEST_F(ScanMenu, MovesOnlyWithLowerCaseKeysAndRestoresTheScreenExactly) {
  console.GotoXY(5, 7);
  console.Write("under the menu");
  const auto screen = console.Cells();
  keys.PushText("ddsDAW");
  EXPECT_TRUE(Finish());
  EXPECT_EQ(s().menu_column, 24);
  EXPECT_EQ(s().menu_row, 6);
  EXPECT_EQ(console.Cells(), screen);
  EXPECT_EQ(console.WhereX(), 19);
  EXPECT_EQ(console.WhereY(), 7);
  EXPECT_THAT(ReadFile("vorn.cfg"), HasSubstr("#SCAN_MENUX=24"));
}

}  // namespace
}  // namespace vorn::test
