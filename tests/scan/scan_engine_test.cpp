// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan_command.h"
#include "scan/scan_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "console/shared_texts.h"
#include "scan_fixture.h"
#include "support/device_harness.h"
#include "support/small_disk.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A block normally holds 255 sectors and is cut short at the end of the range. When exactly 256
// are left it takes them all, so the range does not end with a block of one sector. From 0 to 255
// gives one block of 256, while 1000 to 1254 is a plain 255.
TEST(ComputeLbaBlock, SplitsTheAddressAndEndsExactlyAtTheEnd) {
  const struct {
    int32_t lba, end;
    uint8_t device_bit;
    uint16_t count;
    std::array<uint8_t, 4> address;
  } cases[] = {
      {0, 1000, 0x00, 255, {0x00, 0x00, 0x00, 0x40}},
      {0, 255, 0x00, 256, {0x00, 0x00, 0x00, 0x40}},  // 255 x 1 + 1 sectors: one of 256
      {255, 510, 0x00, 256, {0xFF, 0x00, 0x00, 0x40}},
      {1000, 1000, 0x00, 1, {0xE8, 0x03, 0x00, 0x40}},
      {1000, 1254, 0x00, 255, {0xE8, 0x03, 0x00, 0x40}},
      {0x0ABCDEF1, 0x0FFFFFFF, 0x10, 255, {0xF1, 0xDE, 0xBC, 0x5A}},
  };
  VirtualClock clock;
  ScriptedKeyboard keys{clock};
  RecordingSpeaker speaker{clock};
  TextConsole console;
  FloatingBus bus;
  Machine m{bus, clock, keys, speaker, console};
  Vorn v(m);
  for (const auto& c : cases) {
    // The inputs are the device bit, the current LBA and the end. For 0x0ABCDEF1 the three low
    // bytes go out as F1, DE, BC, and the head byte is 0x40 for LBA, 0x10 for the device and the
    // top four bits 0x0A, together 0x5A.
    v.dev.device_bit = c.device_bit;
    v.scan.run.current_lba = c.lba;
    v.scan_settings.end_lba = c.end;
    ComputeLbaBlock(v);
    EXPECT_EQ(v.scan.run.block_count, c.count) << c.lba;
    const TaskFile& a = v.scan.run.block_address;
    EXPECT_EQ((std::array<uint8_t, 4>{a.sector, a.cyl_low, a.cyl_high, a.head}), c.address)
        << c.lba;
  }
}

using ScanEngine = ScanFixture;

// The wait that ends when BSY clears must count exactly the polls of plain 500 us polling,
// so that every class stays the same, and it must not take longer. The scripted bus clears BSY
// at the microsecond each case asks for, on a bus that can tell and on one that cannot.
TEST(ScanTiming, BusyAwareWaitCountsThePollsOfPlainPolling) {
  // The times sit on either side of one poll (500 us) and of the limit of a 1 s time-out (500,000
  // us), where a wait that rounds differently would be one poll out. The last one, 700,000 us,
  // runs past the limit.
  for (const uint32_t busy_us :
       {1u, 499u, 500u, 501u, 2'550u, 64'999u, 65'000u, 65'001u, 499'999u, 500'000u, 700'000u}) {
    // Both arrays are indexed by the flag itself: element 0 is plain polling, element 1 the bus
    // that can tell when BSY clears.
    int32_t polls[2];
    uint64_t took_us[2];
    for (const bool aware : {false, true}) {
      VirtualVorn t;
      t.script.busy_aware = aware;
      t.v.scan_settings = {.lba_mode = true, .end_lba = 1000, .timeout_seconds = 1};
      SelectDevice(t.v, 0, false);
      // BSY (0x80) stands from the command on; at busy_us the status turns to 0x50, ready and
      // without error. The script answers command 0x41 only, so the command must be written before
      // TimeBlock has anything to wait for.
      t.script.Answer(0x41, {.status = {{0, 0x80}, {busy_us, 0x50}}});
      ComputeLbaBlock(t.v);
      // ComputeLbaBlock makes this a block of 255 sectors, since the range runs to 1000. The count
      // is set to 1 to agree with the count register written next.
      t.v.scan.run.block_count = 1;
      t.v.m.Out8(0x1F2, 1);
      t.v.m.Out8(0x1F6, 0x40);
      // The clock is read before the command goes out, so both runs include the same command write
      // and differ only in how they wait.
      const uint64_t start = t.clock.NowNs();
      t.v.m.Out8(0x1F7, 0x41);
      TimeBlock(t.v);
      polls[aware] = t.v.scan.run.poll_count;
      took_us[aware] = (t.clock.NowNs() - start) / 1000;
    }
    EXPECT_EQ(polls[true], polls[false]) << busy_us << " us";
    EXPECT_LE(took_us[true], took_us[false]) << busy_us << " us";
    // BSY clears 50 us into a poll here. Plain polling would see it only at the next 500 us step,
    // near 3,000 us; the aware wait has to return within 10 us of the change and still report the
    // same number of polls.
    if (busy_us == 2'550) {
      EXPECT_LT(took_us[true], 2'560u) << "no idle rest of the last poll";
    }
  }
}

// The six writes before each READ VERIFY and SEEK command byte, as (port, value).
std::vector<std::vector<std::pair<uint16_t, uint16_t>>> CommandTaskFiles(const RecordingBus& bus,
                                                                         size_t before = 6) {
  // Each entry holds `before` + 1 writes, the command byte last. The number has to fit the pass:
  // an LBA block writes five registers before its command, a CHS block six, as it also writes
  // device control.
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> files;
  const auto writes = bus.Writes();
  // Starting at `before` keeps i - before from wrapping below zero; a command with fewer writes
  // ahead of it is not collected.
  for (size_t i = before; i < writes.size(); ++i) {
    if (writes[i].first != 0x1F7 || (writes[i].second != 0x41 && writes[i].second != 0x70))
      continue;
    files.emplace_back(writes.begin() + static_cast<long>(i - before),
                       writes.begin() + static_cast<long>(i + 1));
  }
  return files;
}

// Sectors 0 to 510 make two blocks: 255 sectors from 0, then the 256 left from 255. With the seek
// in front that is three commands.
TEST_F(ScanEngine, LbaPassSeeksThenVerifiesEachBlockWithItsTaskFile) {
  Configure("#SCAN_LBA=1\r\n#SCAN_STARTLBA=0\r\n#SCAN_ENDLBA=510\r\n");
  keys.PushExtended(kF4);
  bus->Clear();
  ScanCommand(*v);
  const auto files = CommandTaskFiles(*bus);
  ASSERT_EQ(files.size(), 3u);
  using P = std::pair<uint16_t, uint16_t>;
  EXPECT_THAT(files[0], ElementsAre(P{0x1F1, 0x00}, P{0x1F2, 0x00}, P{0x1F3, 0x01}, P{0x1F4, 0x00},
                                    P{0x1F5, 0x00}, P{0x1F6, 0x00}, P{0x1F7, 0x70}));
  // The first of the six captured writes is left out of the comparison, because a verify block is
  // checked from its sector count register on. The seek above is compared whole, as its task file
  // starts one register earlier, at 0x1F1.
  EXPECT_THAT(std::vector(files[1].begin() + 1, files[1].end()),
              ElementsAre(P{0x1F2, 255}, P{0x1F3, 0x00}, P{0x1F4, 0x00}, P{0x1F5, 0x00},
                          P{0x1F6, 0x40}, P{0x1F7, 0x41}));
  EXPECT_THAT(std::vector(files[2].begin() + 1, files[2].end()),
              ElementsAre(P{0x1F2, 0x00}, P{0x1F3, 0xFF}, P{0x1F4, 0x00}, P{0x1F5, 0x00},
                          P{0x1F6, 0x40}, P{0x1F7, 0x41}))
      << "the last block holds 256 sectors, sent as count 0";
  EXPECT_EQ(EvenBlocks(), 2);
  EXPECT_THAT(CommandArea(), HasSubstr("Done."));
}

TEST_F(ScanEngine, OneSectorRangeVerifiesOneBlockOfOneSector) {
  Configure("#SCAN_LBA=1\r\n#SCAN_STARTLBA=1000\r\n#SCAN_ENDLBA=1000\r\n");
  keys.PushExtended(kF4);
  bus->Clear();
  ScanCommand(*v);
  const auto files = CommandTaskFiles(*bus);
  ASSERT_EQ(files.size(), 2u);
  // Index 0 is the write ahead of the sector count, so the count is at 1 and the low address byte
  // at 2. LBA 1000 is 0x3E8, hence 0xE8.
  EXPECT_EQ(files[1][1], (std::pair<uint16_t, uint16_t>{0x1F2, 1}));
  EXPECT_EQ(files[1][2], (std::pair<uint16_t, uint16_t>{0x1F3, 0xE8}));
  // The first figure is progress through the range, the second the position on the whole drive:
  // 1001 of 1,008,000 sectors is 0.1 %.
  EXPECT_EQ(Row(18, 61, 80).substr(0, 20), "[100.0% ]  [  0.1% ]");
}

// The range is checked before the drive is touched: an empty one sends no command, and the scan
// still ends with its usual "Done.".
TEST_F(ScanEngine, StartAboveTheStoredEndVerifiesNothingAndSaysSo) {
  Configure("#SCAN_LBA=1\r\n#SCAN_STARTLBA=9000\r\n#SCAN_ENDLBA=5\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  EXPECT_THAT(Commands(), ElementsAre()) << "no seek, no block";
  EXPECT_THAT(CommandArea(),
              HasSubstr("Nothing to scan: the range LBA 9000 to 5 is empty.\nDone."));
  EXPECT_TRUE(speaker.events.empty()) << "no end tune for a scan that did not run";
}

TEST_F(ScanEngine, EscBreaksThePassAfterTheBlockInProgress) {
  // The third block (LBA 510, or track 0/2) takes 30 ms; Esc arrives during it. The pass
  // starts some 11 ms in (the seek's first poll waits 10 ms), each block before it takes up to
  // one turn of the disk (4 ms).
  Build({}, {{.lba = 600, .delay_ms = 30}});
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=2549\r\n#SCAN_LOG=1\r\n");
  keys.PushExtended(kF4);
  keys.Push(kKeyEsc, clock.NowUs() + 30'000);
  ScanCommand(*v);
  // Esc does not cut a command short: the third block is finished and the fourth, at 765, is not
  // started.
  EXPECT_EQ(std::ranges::count(Commands(), 0x41), 3);
  auto log = LogLines();
  ASSERT_GE(log.size(), 3u);
  // The break line is third from the end because the totals and "Done (Scan)." follow it even
  // after a break.
  EXPECT_EQ(log[log.size() - 3], "User Break (Scan) at 765") << "the next block's first sector";
  EXPECT_THAT(CommandArea(), HasSubstr("\nUser break\nDone."));

  // The same break in a CHS pass, where a block is one track of 17 sectors. Sector 34 is the first
  // of track 0/2, the third block.
  Build({.cylinders = 3, .heads = 16, .sectors = 17, .capacity = 3 * 16 * 17, .lba = false},
        {{.lba = 2 * 17, .delay_ms = 30}});
  Configure("#SCAN_LOG=1\r\n");
  // The first scan's log is removed so that the lines read below come from the CHS scan alone.
  std::filesystem::remove(Path("vorn.log"));
  keys.PushExtended(kF4, clock.NowUs());
  keys.Push(kKeyEsc, clock.NowUs() + 30'000);
  ScanCommand(*v);
  EXPECT_EQ(std::ranges::count(Commands(), 0x41), 3);
  log = LogLines();
  ASSERT_GE(log.size(), 3u);
  // Unlike the LBA pass, a CHS pass logs the break without a position.
  EXPECT_EQ(log[log.size() - 3], "User Break (Scan).");
}

// A block whose BSY clears at the last poll the time-out allows (1000 polls of a 1 s time-out)
// is a slow good block; one poll later it is a time error.
TEST_F(ScanEngine, BlockFinishingAtThePollLimitIsGoodAndOnePollLaterATimeError) {
  // The two times are 500 us apart, exactly one poll, so the counts differ by one and fall on
  // either side of the 1000 allowed.
  const struct {
    uint32_t busy_us;  // from the block's command
    int32_t polls;
    BlockClass is;
  } cases[] = {{499'400, 1000, BlockClass::Red}, {499'900, 1001, BlockClass::Time}};
  for (const auto& c : cases) {
    Build(Geometry{});
    Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=254\r\n#SCAN_TIMEOUT=1\r\n");
    script.Answer(0x41, {.status = {{0, 0x80}, {c.busy_us, 0x50}}});
    keys.PushExtended(kF4);
    ScanCommand(*v);
    EXPECT_EQ(v->scan.run.poll_count, c.polls) << c.busy_us;
    EXPECT_EQ(Counter(c.is), 1) << c.busy_us;
    // The sum shows that the block landed in one of the two classes and not in both.
    EXPECT_EQ(Counter(BlockClass::Time) + Counter(BlockClass::Red), 1) << c.busy_us;
  }
}

// A block per defect kind on a 1,008,000-sector drive, time-out 10 s (10,000 polls).
class ScanDefects : public ScanFixture {
 protected:
  // The addresses are far enough apart that each defect has a block of its own. Blocks start at
  // multiples of 255: sector 9000 lies in block 35, which starts at 8925. The expected counts and
  // the logged ranges depend on this.
  void SetUp() override {
    Build({}, {
                  {.lba = 1000, .error = 0x40},       // UNC in the block at 765
                  {.lba = 5000, .error = 0x10},       // IDNF
                  {.lba = 9000, .error = 0x41},       // UNC and AMNF in one block
                  {.lba = 20000, .error = 0x02},      // T0NF
                  {.lba = 30000, .error = 0x04},      // ABRT
                  {.lba = 40000, .error = 0x80},      // BBK
                  {.lba = 60000, .delay_ms = 100},    // 200 polls: brown
                  {.lba = 70000, .delay_ms = 200},    // 400 polls: red
                  {.lba = 75000, .delay_ms = 30},     // 60 polls: slow, no warning
                  {.lba = 80000, .busy_ms = 12'000},  // busy past the 5 s limit, done 7 s later
              });
  }
};

// Sector 9000 has both UNC and AMNF, so it raises two class counters but is one error. The classes
// of the failing blocks therefore add up to 8 while the error total is 7, the time error included.
TEST_F(ScanDefects, FullLbaScanCountsEveryDefectInItsClass) {
  Configure("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_TIMEOUT=10\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  EXPECT_EQ(Counter(BlockClass::Unc), 2);
  EXPECT_EQ(Counter(BlockClass::Amnf), 1);
  EXPECT_EQ(Counter(BlockClass::Idnf), 1);
  EXPECT_EQ(Counter(BlockClass::T0nf), 1);
  EXPECT_EQ(Counter(BlockClass::Abrt), 1);
  EXPECT_EQ(Counter(BlockClass::Bbk), 1);
  EXPECT_EQ(Counter(BlockClass::Brown), 1);
  EXPECT_EQ(Counter(BlockClass::Red), 1);
  EXPECT_EQ(Counter(BlockClass::Slow), 1);
  EXPECT_EQ(Counter(BlockClass::Time), 1) << "one busy sector is one time error";
  // Rounded up, 1,008,000 sectors make 3953 blocks, the last one of 240 sectors. Ten hold a
  // defect, and the slow one is not counted as even either, which leaves 3943.
  const int32_t blocks = (1'008'000 + 254) / 255;
  EXPECT_EQ(EvenBlocks(), blocks - 10);
  EXPECT_EQ(v->scan.results.error_total, 7);
  // Only brown and red count as warnings; the slow block at 75000 does not.
  EXPECT_EQ(v->scan.results.warning_total, 2);
  // The counters stand on the legend panel right after each line's " - ".
  EXPECT_EQ(Row(12, 70, 71), "2 ");
  EXPECT_EQ(console.GetCell(70, 12).attr, 0x07);
  EXPECT_EQ(Row(11, 70, 71), "1 ");
  EXPECT_EQ(Row(9, 65, 66), "1 ");
  EXPECT_EQ(Row(8, 65, 66), "1 ");
  // The blank checked next means something only while no block has fallen into this class, so the
  // test stops here if one has.
  ASSERT_EQ(Counter(BlockClass::Medium), 0);
  EXPECT_EQ(Row(7, 65, 66), "  ") << "no number for a class until its first block";
  // Four columns are compared with the bare number, so this also relies on the fastest class
  // holding at least 1000 blocks.
  EXPECT_EQ(Row(5, 65, 68), std::to_string(Counter(BlockClass::Fastest)));

  const auto log = LogLines();
  const auto has = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  EXPECT_EQ(log[0], "");
  EXPECT_EQ(log[2], "Scan Started.");
  EXPECT_EQ(log[3], "Device: SCAN TEST DRIVE");
  EXPECT_EQ(log[4], "Scan without advanced log file.");
  EXPECT_EQ(log[5], "LBA scan from 0");
  // The range in the log ends at the block's start plus 256, so 765 gives 1021, although the next
  // block starts at 1020.
  EXPECT_TRUE(has(" ! UNC  ERROR  in (765 - 1021)"));
  EXPECT_TRUE(has(" ! IDNF ERROR  in (4845 - 5101)"));
  EXPECT_TRUE(has(" ! AMNF ERROR  in (8925 - 9181)"));
  EXPECT_TRUE(has(" ! Brown label in (59925 - 60181)"));
  EXPECT_TRUE(has(" ! Red label   in (69870 - 70126)"));
  EXPECT_TRUE(has(" ! TIME ERROR  in (79815 - 80071)"));
  EXPECT_EQ(log[log.size() - 2], "Errors: 7, Warnings: 2");
  EXPECT_EQ(log.back(), "Done (Scan).");
  EXPECT_THAT(CommandArea(), HasSubstr("Done."));
}

TEST_F(ScanDefects, UncAndAmnfInOneBlockPrintTwoCharactersInBitOrder) {
  // This drive replaces the one from SetUp. Blocks 0, 255 and 510 are good and give the three "~";
  // the fourth, at 765, has bits 6 and 0 set and prints "x" for UNC, then "A" for AMNF.
  Build({}, {{.lba = 1000, .error = 0x41}});
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=1019\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  EXPECT_THAT(EvenMap(), HasSubstr("Scan...\n~~~xA"));
  EXPECT_EQ(v->scan.results.error_total, 1);
}

TEST_F(ScanDefects, ErrWithoutErrorBitsCountsButShowsNothing) {
  Build({}, {{.lba = 300, .error = 0x08}});  // MCR: ERR, but none of the six bits shown
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=509\r\n#SCAN_LOG=1\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  EXPECT_EQ(v->scan.results.error_total, 1);
  EXPECT_EQ(EvenBlocks(), 1);
  const auto log = LogLines();
  // The search is case-sensitive, so the summary line "Errors: 1" does not match; only a line for
  // the block itself would.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("ERROR") != l.npos; }),
            0);
}

TEST_F(ScanEngine, ChsPassWritesHead8AndAboveWithTheDeviceControlBit) {
  Build({.cylinders = 3, .heads = 16, .sectors = 17, .capacity = 3 * 16 * 17, .lba = false},
        {{.lba = (1 * 16 + 9) * 17 + 4, .error = 0x40}});  // cylinder 1, head 9, sector 5
  // Sectors count from 1 within a track, so the offset 4 in the address above is sector 5. The log
  // names the whole track, 1/9/1 to 1/9/17, not the sector.
  Configure("#SCAN_LOG=1\r\n");
  keys.PushExtended(kF4);
  bus->Clear();
  ScanCommand(*v);
  // Seven writes are taken instead of six, because a CHS block also writes device control (0x3F6)
  // before the device/head register.
  const auto files = CommandTaskFiles(*bus, 7);
  ASSERT_EQ(files.size(), 1u + 3 * 16);
  for (size_t i = 1; i < files.size(); ++i) {
    // Entry 0 is the seek, so entry i is track i - 1. Track 25 is cylinder 1, head 9: device
    // control 0x08 and device/head 0xA9. Heads 0 to 7 write 0x00 to device control.
    const int track = static_cast<int>(i - 1);
    const int head = track % 16;
    using P = std::pair<uint16_t, uint16_t>;
    EXPECT_THAT(
        std::vector(files[i].begin() + 1, files[i].end()),
        ElementsAre(P{0x1F2, 17}, P{0x1F3, 1}, P{0x1F4, track / 16}, P{0x1F5, 0},
                    P{0x3F6, head > 7 ? 0x08 : 0x00}, P{0x1F6, 0xA0 + head}, P{0x1F7, 0x41}))
        << "track " << track;
  }
  const auto log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "CHS scan."), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), " ! UNC  ERROR  in (1/9/1 - 1/9/17)"), log.end());
  EXPECT_EQ(Row(18, 61, 80).substr(0, 20), "[100.0% ]  [100.0% ]");
}

TEST_F(ScanEngine, EscInTheMenuLogsNothingAndEndsWithDone) {
  Configure("#SCAN_LOG=1\r\n");
  // The settings are kept as text to show that Esc in the menu leaves vorn.cfg exactly as it was;
  // only F4 stores them.
  const std::string cfg = ReadFile("vorn.cfg");
  keys.Push(kKeyEsc);
  bus->Clear();
  ScanCommand(*v);
  EXPECT_FALSE(std::filesystem::exists(Path("vorn.log")));
  EXPECT_EQ(ReadFile("vorn.cfg"), cfg);
  EXPECT_THAT(CommandArea(), HasSubstr("Scan...\nUser break\nDone."));
  EXPECT_EQ(std::ranges::count(Commands(), 0x41), 0);
}

TEST_F(ScanEngine, FirstScanOfADifferentDriveStartsWithTheWholeRange) {
  // The stored range belongs to no remembered drive, so it must be dropped: applied to another
  // drive it could leave sectors unscanned or reach past the end.
  WriteFile("vorn.cfg", "#SCAN_STARTLBA=500\r\n#SCAN_ENDLBA=1000\r\n#SCAN_ENDCYL=5\r\n");
  keys.Push(kKeyEsc);
  ScanCommand(*v);
  EXPECT_EQ(v->scan_settings.start_lba, 0);
  // Addresses count from 0, so 1000 x 16 x 63 = 1,008,000 sectors end at 1,007,999, and 1000
  // cylinders end at 999.
  EXPECT_EQ(v->scan_settings.end_lba, 1000 * 16 * 63 - 1);
  EXPECT_EQ(v->scan_settings.end_cylinder, 999);
  // The drive is remembered even though the menu was left with Esc, so the next scan finds the
  // same drive.
  EXPECT_TRUE(IsSameScanDrive(*v));
}

TEST_F(ScanEngine, DriveThatNeverGetsReadyIsReportedAndNotScanned) {
  const struct {
    bool esc;  // pressed during the wait
    const char* text;
  } cases[] = {{false, "Scan: TimeOut while waiting for drive ready"},
               {true, "Scan: User Break while waiting for drive ready"}};
  for (const auto& c : cases) {
    Build(Geometry{});
    Configure("#SCAN_LOG=1\r\n#SCAN_TIMEOUT=2\r\n");
    keys.PushExtended(kF4, clock.NowUs());
    // Esc comes one second into the wait, well before the 2 s time-out, so the two cases cannot
    // end with the same message.
    if (c.esc) keys.Push(kKeyEsc, clock.NowUs() + 1'000'000);
    HoldInReset();
    ScanCommand(*v);
    EXPECT_THAT(CommandArea(), HasSubstr(std::string(c.text) + "\n\nDone.")) << c.text;
    EXPECT_EQ(console.GetCell(1, 4).attr, 0x0C) << "light red, below \"Scan...\": " << c.text;
    const auto log = LogLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], c.text);
    EXPECT_EQ(log.back(), "Done (Scan).");
    EXPECT_EQ(std::ranges::count(Commands(), 0x41), 0);
    // Both the log and the window are cleared between cases: the log is read from its end, and the
    // colour check expects the message on row 4 again.
    std::filesystem::remove(Path("vorn.log"));
    console.ClearWindow();
  }
}

TEST_F(ScanEngine, PositionReadOutsStandAtTheirColumnsInTheirColours) {
  // Compares a text on row 2 and the colour of each of its cells. Leading blanks in the text
  // count, so the right alignment of the numbers is checked too.
  const auto expect_cells = [&](int from, const std::string& text, uint8_t attr) {
    EXPECT_EQ(Row(2, from, from + static_cast<int>(text.size()) - 1), text) << from;
    for (int c = from; c < from + static_cast<int>(text.size()); ++c)
      EXPECT_EQ(console.GetCell(c, 2).attr, attr) << "column " << c;
  };
  Configure("#SCAN_LBA=1\r\n#SCAN_STARTLBA=5000\r\n#SCAN_ENDLBA=6000\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  expect_cells(44, "      6000", 0x0F);  // the pass ends showing its last sector
  // A cylinder holds 16 x 63 = 1008 sectors, so LBA 6000 lies in cylinder 5.
  expect_cells(73, "    5", 0x0B);       // and the cylinder that holds it
  EXPECT_EQ(Row(4, 61, 64), "   [");
  EXPECT_EQ(Row(4, 72, 80), " kb/s]   ");
  EXPECT_EQ(console.GetCell(61, 4).attr, 0x70);
  // The start at 5000 has no part in the second figure: 6001 of 1,008,000 sectors is 0.6 %, the
  // position on the drive and not the amount scanned.
  EXPECT_EQ(Row(18, 61, 80).substr(0, 20), "[100.0% ]  [  0.6% ]");
  EXPECT_EQ(console.GetCell(61, 18).attr, 0x70);

  Build({.cylinders = 3, .heads = 16, .sectors = 17, .capacity = 3 * 16 * 17, .lba = false});
  Configure("");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  expect_cells(66, "15", 0x0B);  // the last track's head
  expect_cells(73, "    2", 0x0B);
}

TEST_F(ScanEngine, LoopingRepeatsUntilEscWithABeepBetweenPasses) {
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=2549\r\n#SCAN_LOG=1\r\n#SCAN_SLEEP=1\r\n");
  keys.PushExtended(kEnd);  // item 11
  keys.Push(' ');
  keys.PushExtended(kF4);
  keys.Push(kKeyEsc, 200'000);  // some passes later
  ScanCommand(*v);
  const auto log = LogLines();
  const auto laps = std::count(log.begin(), log.end(), "Next lap...");
  // The exact number of laps depends on the simulated timing, so only a minimum is asked for, and
  // the checks below are made relative to it.
  EXPECT_GE(laps, 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), " "), laps);
  const auto beeps = std::count_if(speaker.events.begin(), speaker.events.end(),
                                   [](const auto& e) { return e.hz == 1000; });
  EXPECT_EQ(beeps, laps);
  // Every pass starts with a seek, and a whole pass is the range's ten blocks.
  const std::vector<uint8_t> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), 0x70);
  // The first pass has no "Next lap..." line before it, hence one seek more than laps.
  EXPECT_EQ(std::ranges::count(commands, 0x70), laps + 1);
  // Each seek closes the pass before it, which must hold the seek and ten verifies, 11 commands.
  // The step at i equal to the size is left out of the check, since Esc may have cut the last pass
  // short.
  for (size_t i = 0, seek = 0; i <= commands.size(); ++i) {
    if (i < commands.size() && commands[i] != 0x70) continue;
    if (i > 0 && i < commands.size()) {
      EXPECT_EQ(i - seek, 11u) << "pass before " << i;
    }
    seek = i;
  }
  EXPECT_EQ(std::ranges::count(commands, 0xE0), 0)
      << "a scan broken off with Esc does not put the drive into standby";
  // 5000 Hz is the first note of the end tune, so its absence shows that the tune was not played.
  EXPECT_TRUE(std::ranges::none_of(speaker.events, [](const auto& e) { return e.hz == 5000; }));
  EXPECT_THAT(log[log.size() - 3], HasSubstr("User Break (Scan) at "));
}

TEST_F(ScanEngine, CompletedScanGoesToStandbyAndPlaysTheTune) {
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=254\r\n#SCAN_SLEEP=1\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  // Standby has to be the last command: a later one that needs the disk would spin it up again.
  EXPECT_EQ(Commands().back(), 0xE0);
  std::vector<uint32_t> tones;
  std::vector<uint64_t> gaps;
  for (size_t i = 0; i < speaker.events.size(); ++i) {
    tones.push_back(speaker.events[i].hz);
    // Each gap is the time in milliseconds from one speaker event to the next, so twelve events
    // give eleven gaps. They alternate between the length of a tone and the silence after it: 5000
    // Hz for 70 ms, then 70 ms of quiet.
    if (i > 0) gaps.push_back((speaker.events[i].at_us - speaker.events[i - 1].at_us) / 1000);
  }
  EXPECT_THAT(tones, ElementsAre(5000, 0, 3900, 0, 600, 0, 600, 0, 600, 0, 600, 0));
  EXPECT_THAT(gaps, ElementsAre(70, 70, 110, 470, 100, 70, 100, 70, 100, 70, 100));
}

TEST_F(ScanEngine, UnwritableLogsLeaveTheScanRunning) {
  // Directories with the names of the log files make opening them for writing fail, whatever
  // rights the test runs with.
  std::filesystem::create_directory(Path("vorn.log"));
  std::filesystem::create_directory(Path("drive.log"));
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=2549\r\n#SCAN_LOG=1\r\n");
  keys.PushExtended(kDown);  // 8 times: item 9
  for (int i = 0; i < 7; ++i) keys.PushExtended(kDown);
  keys.Push(' ');
  keys.PushExtended(kF4);
  ScanCommand(*v);
  EXPECT_EQ(EvenBlocks(), 10);
  EXPECT_THAT(CommandArea(), HasSubstr("Cannot create drive.log"));
  EXPECT_THAT(CommandArea(), HasSubstr("Done."));
}

TEST_F(ScanEngine, LogsOnAFullDiskAreGivenUpWithAMessageAndTheScanGoesOn) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  v->dir = disk.path();
  std::ofstream(disk.path() / "vorn.cfg", std::ios::binary)
      << "#SCAN_LBA=1\r\n#SCAN_ENDLBA=2549\r\n#SCAN_LOG=1\r\n";
  // The settings and the remembered drive are stored before the disk is filled; afterwards there
  // would be no room for them, and the scan would start with other settings.
  ASSERT_TRUE(RememberScanDrive(*v));
  disk.Fill();
  for (int i = 0; i < 8; ++i) keys.PushExtended(kDown);
  keys.Push(' ');
  keys.PushExtended(kF4);
  ScanCommand(*v);
  EXPECT_EQ(EvenBlocks(), 10);
  // The first failed write switches the log off for the rest of the scan, so the message is not
  // repeated for each line.
  EXPECT_FALSE(v->scan_settings.log_enabled);
  EXPECT_THAT(CommandArea(), HasSubstr("Cannot write vorn.log: No space left on device.\n"
                                       "The scan goes on without its log."));
  EXPECT_THAT(CommandArea(), HasSubstr("Cannot write drive.log: No space left on device.\n"
                                       "The advanced log is incomplete."));
  EXPECT_THAT(CommandArea(), HasSubstr("Done."));
}

TEST_F(ScanEngine, CleanScanLogsNoWarningsAndWithoutLogWritesNoFile) {
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=2549\r\n#SCAN_LOG=1\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  EXPECT_THAT(LogLines(),
              ElementsAre("", std::string(kTagLine), "Scan Started.", "Device: SCAN TEST DRIVE",
                          "Scan without advanced log file.", "LBA scan from 0",
                          "No warnings, no errors.", "Done (Scan)."));
  // With the old file gone, any vorn.log found afterwards could only come from the second scan.
  std::filesystem::remove(Path("vorn.log"));
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=2549\r\n#SCAN_LOG=0\r\n");
  keys.PushExtended(kF4);
  console.ClearWindow();
  ScanCommand(*v);
  EXPECT_EQ(EvenBlocks(), 10);
  EXPECT_FALSE(std::filesystem::exists(Path("vorn.log"))) << "not even the summary";
  EXPECT_THAT(CommandArea(), HasSubstr("\nDone.\n"));
}

TEST_F(ScanEngine, AdvancedLogHoldsOneCharacterPerGoodBlock) {
  Build({}, {{.lba = 600, .delay_ms = 30}, {.lba = 1000, .error = 0x40}});
  Configure("#SCAN_LBA=1\r\n#SCAN_ENDLBA=2549\r\n");
  for (int i = 0; i < 8; ++i) keys.PushExtended(kDown);
  keys.Push(' ');
  keys.PushExtended(kF4);
  ScanCommand(*v);
  // Ten blocks give nine characters: the slow block at 510 is the "'", and the failing one at 765
  // leaves no character, so a position in this file is not a block number once there has been an
  // error.
  EXPECT_EQ(ReadFile("drive.log"), "~~'~~~~~~");
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// No device is ever selected here, so the command must stop before its first port write; the
// recording bus would show even a single one.
TEST(ScanWithoutDevice, WritesNoPortAndSaysWhy) {
  VirtualClock clock;
  ScriptedKeyboard keys{clock};
  RecordingSpeaker speaker{clock};
  TextConsole console;
  RecordingBus bus;
  Machine m{bus, clock, keys, speaker, console};
  Vorn v(m, std::filesystem::temp_directory_path());
  ScanCommand(v);
  EXPECT_TRUE(bus.Writes().empty());
  std::string row;
  // The message is exactly 47 characters long, so the loop reads the whole text from row 1.
  for (int c = 1; c <= 47; ++c) row += static_cast<char>(console.GetCell(c, 1).ch);
  EXPECT_EQ(row, "No device selected: choose one with PORT first.");
}

}  // namespace
}  // namespace vorn::test
