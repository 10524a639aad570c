// SPDX-License-Identifier: GPL-2.0-or-later
// The read scan: READ SECTORS blocks, each sector's data drained, classified as verify's are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "device/channels.h"
#include "drive/init_standby.h"
#include "scan/scan_command.h"
#include "scan/scan_drive_id.h"
#include "scan/scan_settings.h"
#include "scan_fixture.h"

namespace vorn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The log's lines after the pass's first line, and that line.
std::vector<std::string> PassLines(const std::vector<std::string>& log, std::string* first) {
  auto at = std::find_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.starts_with("LBA scan from"); });
  if (at == log.end()) return {};
  *first = *at;
  return {at + 1, log.end()};
}

size_t DataWordsRead(const RecordingBus& bus) {
  return static_cast<size_t>(std::ranges::count_if(bus.log, [](const RecordingBus::Access& a) {
    return a.kind == RecordingBus::Kind::In16 && a.port == 0x1F0;
  }));
}

class BenchReadScan : public ScanFixture {
 protected:
  void UseFortyGigabyteDrive() {
    Load({});
    ASSERT_TRUE(sim);
    Attach();
    SelectDevice(*v, 0, false);
    I(*v);
    ASSERT_TRUE(RememberScanDrive(*v));
  }
  // One scan of [start, end] in the mode asked for; the log starts afresh.
  std::vector<std::string> ScanLines(int64_t start, int64_t end, bool read, std::string* first) {
    std::filesystem::remove(Path("vorn.log"));
    keys.PushExtended(kF4);
    WriteFile("vorn.cfg",
              "#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_READ=" + std::string(read ? "1" : "0") +
                  "\r\n#SCAN_STARTLBA=" + std::to_string(start) +
                  "\r\n#SCAN_ENDLBA=" + std::to_string(end) + "\r\n");
    ScanCommand(*v);
    return PassLines(LogLines(), first);
  }
};

// Every defect block of the default bench's 40 GB drive, read and verified over the same two
// blocks: the same lines (classes, block ranges, totals), and the read pass names itself.
TEST_F(BenchReadScan, FindsEveryDefectOfTheDefaultBenchAsTheVerifyScanDoes) {
  UseFortyGigabyteDrive();
  for (const int64_t start :
       {19890, 1234455, 1999965, 2999820, 5555430, 8999970, 11999790, 14999865, 20999760, 29999985,
        39999810, 49999890, 64999755, 78164895}) {
    std::string verify_first, read_first;
    const auto verified = ScanLines(start, start + 509, false, &verify_first);
    const auto read = ScanLines(start, start + 509, true, &read_first);
    EXPECT_EQ(verify_first, "LBA scan from " + std::to_string(start));
    EXPECT_EQ(read_first, verify_first + " (read)");
    ASSERT_GE(verified.size(), 3u) << start;
    EXPECT_NE(verified.front().find("ERROR"), verified.front().find("label")) << start;
    EXPECT_EQ(read, verified) << start;
    EXPECT_FALSE(sim->Drive(1)->drq) << start;
  }
}

// Every sector of every block is taken from the data register, the failing one too, so that no
// block leaves DRQ behind: the block after a failing one is read as well, and so is the rest
// of the failing block, read on for the report.
TEST_F(BenchReadScan, DrainsEachBlocksDataPhase) {
  Build(Geometry{}, {{.lba = 300, .error = 0x40}});
  Configure("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_READ=1\r\n#SCAN_ENDLBA=764\r\n");
  keys.PushExtended(kF4);
  bus->Clear();
  ScanCommand(*v);
  EXPECT_EQ(DataWordsRead(*bus), (255 + 46 + 209 + 255) * 256u);
  EXPECT_EQ(Counter(BlockClass::Unc), 1);
  EXPECT_EQ(EvenBlocks(), 2);
  EXPECT_FALSE(drive().drq);
  EXPECT_THAT(LogLines(), Contains(" ! UNC  ERROR  in (255 - 511)"));
}

// A drive that offers two sectors of a block and then neither asks for more nor reports an
// error ends that block as a time error at once, and the scan goes on.
TEST_F(BenchReadScan, DriveThatDropsDrqMidBlockEndsTheBlockAsAnError) {
  Configure("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_READ=1\r\n#SCAN_ENDLBA=509\r\n");
  script.Answer(0x20, {.status = {{0, 0x80}, {300, 0x58}}, .words = std::vector<uint16_t>(512)});
  keys.PushExtended(kF4);
  const uint64_t start = clock.NowUs();
  ScanCommand(*v);
  EXPECT_LT(clock.NowUs() - start, 2'000'000u) << "no wait for the time-out";
  EXPECT_EQ(Counter(BlockClass::Time), 1);
  EXPECT_EQ(EvenBlocks(), 1);
  EXPECT_THAT(LogLines(), Contains(" ! TIME ERROR  in (0 - 256)"));
}

// The menu line for the mode appears once vorn.cfg holds the key; Space on it switches the
// mode and F4 stores it.
TEST_F(BenchReadScan, MenuLineSwitchesTheModeAndStoresIt) {
  Configure("#SCAN_LBA=1\r\n#SCAN_READ=0\r\n#SCAN_ENDLBA=254\r\n");
  keys.PushExtended(kEnd);
  keys.Push(' ');
  keys.PushExtended(kF4);
  ScanCommand(*v);
  EXPECT_TRUE(v->scan_settings.read_mode);
  EXPECT_THAT(ReadFile("vorn.cfg"), ::testing::HasSubstr("#SCAN_READ=1"));
  EXPECT_EQ(ScanMenuItemTexts(v->scan_settings).back(), R"(\15Scan by : \14READ  )");
  ScanSettings without{};
  EXPECT_EQ(ScanMenuItemTexts(without).size(), 11u);
}

}  // namespace
}  // namespace vorn::test
