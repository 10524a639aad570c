// SPDX-License-Identifier: GPL-2.0-or-later
// Reading on inside a failed block of the read scan: every bad sector of the block found with
// one command more than it has, for the report only; bounded; broken off by Esc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "report/report_files.h"
#include "scan/read_on.h"
#include "scan/scan_command.h"
#include "scan_fixture.h"
#include "support/external_tool.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

constexpr uint8_t kUnc = 0x40, kEsc = 27;

std::vector<int64_t> Sectors(int64_t from, int64_t count, int64_t step = 1) {
  std::vector<int64_t> s;
  for (int64_t i = 0; i < count; ++i) s.push_back(from + i * step);
  return s;
}

class ReadOn : public ScanFixture {
 protected:
  // A read scan of [0, end] with a time-out of 1 s (blocks of at most 500 ms).
  void Scan(int64_t end, std::string extra = "", uint64_t esc_after_us = 0) {
    std::filesystem::remove(Path("vorn.log"));
    Configure("#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_READ=1\r\n#SCAN_STARTLBA=0\r\n#SCAN_ENDLBA=" +
              std::to_string(end) + "\r\n#SCAN_TIMEOUT=1\r\n" + extra);
    keys.PushExtended(kF4);
    if (esc_after_us) keys.Push(kEsc, clock.NowUs() + esc_after_us);
    bus->Clear();
    ScanCommand(*v);
  }
  const ScanRecord& Record() const { return v->scan.report.record; }
  // The last scan's map, the even blocks' marks as '~': where on the disk's turn a block
  // starts changes with the time spent reading on before it.
  std::string LastScanMap() const {
    const std::string map = EvenMap();
    const size_t from = map.rfind("Scan...");
    return map.substr(from, map.find("Done.", from) - from);
  }
  size_t ReadCommands() const {
    return static_cast<size_t>(std::ranges::count_if(bus->log, [](const RecordingBus::Access& a) {
      return a.kind == RecordingBus::Kind::Out8 && a.port == 0x1F7 && a.value == 0x20;
    }));
  }
  // What ddrescuelog lists of the report's mapfile with `option` (-l- bad, -l/ not scraped),
  // one sector a line; empty with `why` set when it is not installed.
  std::string Listed(const char* option, std::string* why) const {
    *why = NeedTool("command -v ddrescuelog", "gddrescue");
    if (!why->empty()) return {};
    for (const auto& e : fs::directory_iterator(Path(kReportFolder)))
      if (e.path().extension() == ".map")
        return RunCommand("ddrescuelog " + std::string(option) + " -b512 '" + e.path().string() +
                          "'")
            .out;
    return "no mapfile";
  }
};

std::string Lines(const std::vector<int64_t>& sectors) {
  return std::accumulate(sectors.begin(), sectors.end(), std::string(),
                         [](std::string s, int64_t n) { return s + std::to_string(n) + "\n"; });
}

// A block with two single bad sectors and a run of ten, and one with a single bad sector:
// 12 + 1 commands more than the five blocks, every bad sector in the record and the mapfile,
// and the block's log line, map mark and time those of its own command.
TEST_F(ReadOn, FindsEveryBadSectorOfAFailedBlockWithOneCommandMoreThanItHas) {
  const std::vector<sim::DefectDescription> first_only{{.lba = 300, .error = kUnc},
                                                       {.lba = 1000, .error = kUnc}};
  Build({}, first_only);
  Scan(1274);
  const uint64_t block_time = Record().blocks.at(0).time_us;

  Build({}, {{.lba = 300, .error = kUnc},
             {.lba = 320, .error = kUnc},
             {.lba = 400, .count = 10, .error = kUnc},
             {.lba = 1000, .error = kUnc}});
  Scan(1274, "#SCAN_REPORT=0\r\n");
  EXPECT_EQ(ReadCommands(), 5u) << "no report, no reading on";
  const std::vector<std::string> unread_log = LogLines();
  const std::string unread_map = LastScanMap();
  fs::remove_all(Path(kReportFolder));

  Scan(1274);
  EXPECT_EQ(ReadCommands(), 5u + 12u + 1u);
  const ScanRecord& r = Record();
  ASSERT_EQ(r.blocks.size(), 2u);
  const BlockEntry& b = r.blocks[0];
  EXPECT_EQ(b.failing_sector, 300);
  std::vector<int64_t> bad{320};
  for (const int64_t s : Sectors(400, 10)) bad.push_back(s);
  EXPECT_THAT(b.bad_sectors, ElementsAreArray(bad));
  EXPECT_EQ(b.read_on_end, 510);
  EXPECT_EQ(b.time_us, block_time) << "the block's time is its own command's";
  EXPECT_EQ(r.blocks[1].failing_sector, 1000);
  EXPECT_TRUE(r.blocks[1].bad_sectors.empty());
  EXPECT_EQ(r.blocks[1].read_on_end, 1020);
  EXPECT_EQ(LogLines(), unread_log);
  EXPECT_EQ(LastScanMap(), unread_map) << "the marks of the failing blocks";
  EXPECT_EQ(Counter(BlockClass::Unc), 2);
  EXPECT_FALSE(drive().drq);
  for (const auto& e : fs::directory_iterator(Path(kReportFolder)))
    if (e.path().extension() == ".html") {
      EXPECT_THAT(test::ReadFile(e.path()), ::testing::HasSubstr("<td>300 (+11 more)</td>"));
    }

  std::string why;
  bad.insert(bad.begin(), 300);
  bad.push_back(1000);
  const std::string listed = Listed("-l-", &why);
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(listed, Lines(bad));
  EXPECT_EQ(Listed("-l/", &why), "") << "every sector of both blocks is known";
  if (!NeedTool("python3 -c 'import jsonschema'", "python3-jsonschema").empty()) return;
  const std::string src = VORN_SOURCE_DIR;
  for (const auto& e : fs::directory_iterator(Path(kReportFolder)))
    if (e.path().extension() == ".json") {
      const CommandOutput out =
          RunCommand("python3 " + src + "/tests/report/validate_report.py " + src +
                     "/data/vorn-scan-report.schema.json '" + e.path().string() + "'");
      EXPECT_EQ(out.status, 0) << out.out;
      EXPECT_THAT(test::ReadFile(e.path()), ::testing::HasSubstr("\"read_on\""));
    }
}

// In CHS mode the block is a track: reading on names its sectors within the track.
TEST_F(ReadOn, ReadsOnWithinATrackInChsMode) {
  Build({.lba = false}, {{.lba = 100, .error = kUnc}, {.lba = 110, .error = kUnc}});
  std::filesystem::remove(Path("vorn.log"));
  Configure("#SCAN_LBA=0\r\n#SCAN_READ=1\r\n#SCAN_STARTCYL=0\r\n#SCAN_ENDCYL=1\r\n");
  keys.PushExtended(kF4);
  bus->Clear();
  ScanCommand(*v);
  const ScanRecord& r = Record();
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].first, 63);
  EXPECT_EQ(r.blocks[0].failing_sector, 100);
  EXPECT_EQ(r.blocks[0].bad_sectors, std::vector<int64_t>{110});
  EXPECT_EQ(r.blocks[0].read_on_end, 126);
  EXPECT_EQ(ReadCommands(), 32u + 2u)
      << "two cylinders of 16 tracks; two bad sectors, three commands";
}

struct BoundCase {
  const char* name;
  std::vector<sim::DefectDescription> defects;
  std::vector<int64_t> bad;  // found reading on, after the failing sector 255 or 300
  int64_t read_on_end;
};

class ReadOnBound : public ReadOn, public ::testing::WithParamInterface<BoundCase> {};

// Each command past a failure may take the whole block time: reading on stops after a run of
// bad sectors, at a time-out, and once it has taken the scan's time-out, leaving the rest of
// the block unknown ('/'), and the scan goes on with the next block.
TEST_P(ReadOnBound, StopsAndLeavesTheRestUnknown) {
  const BoundCase& c = GetParam();
  Build({}, c.defects);
  Scan(764);
  const ScanRecord& r = Record();
  ASSERT_FALSE(r.blocks.empty());
  const BlockEntry& b = r.blocks[0];
  EXPECT_THAT(b.bad_sectors, ElementsAreArray(c.bad));
  EXPECT_EQ(b.read_on_end, c.read_on_end);
  EXPECT_EQ(r.ending, ScanEnding::Finished);
  EXPECT_EQ(r.reached, 765);
  EXPECT_FALSE(drive().drq);
  EXPECT_FALSE(drive().busy);
  std::string why;
  const std::string unknown = Listed("-l/", &why);
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(unknown, Lines(Sectors(c.read_on_end, 510 - c.read_on_end)));
}

std::vector<sim::DefectDescription> SlowFailures() {
  std::vector<sim::DefectDescription> d;
  for (const int64_t s : Sectors(300, 30, 2))
    d.push_back({.lba = static_cast<uint64_t>(s), .error = kUnc, .busy_ms = 300});
  return d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnBound,
    ::testing::Values(
        // 255 commands of the time-out each, were it read to the end.
        BoundCase{"AWholeBlockBad",
                  {{.lba = 255, .count = 255, .error = kUnc}},
                  Sectors(256, kReadOnBadRun - 1),
                  255 + kReadOnBadRun},
        // 300 ms a failure and the time to the sector: three commands fill the time-out of 1 s.
        BoundCase{"SlowFailuresFillTheTimeOut", SlowFailures(), Sectors(302, 3, 2), 307},
        // A command past the block limit is ended and tells nothing of its sectors.
        BoundCase{
            "ATimeOut", {{.lba = 300, .error = kUnc}, {.lba = 400, .busy_ms = 2000}}, {}, 301}),
    [](const auto& p) { return std::string(p.param.name); });

// Esc between the commands of reading on ends the scan as Esc after a block does: the line,
// the report's ending, and what was found so far kept.
TEST_F(ReadOn, EscBetweenItsCommandsEndsTheScan) {
  Build({}, SlowFailures());
  Scan(1274, "", 500'000);
  const ScanRecord& r = Record();
  EXPECT_EQ(r.ending, ScanEnding::UserBreak);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].bad_sectors, std::vector<int64_t>{302});
  EXPECT_EQ(r.blocks[0].read_on_end, 303);
  EXPECT_EQ(ReadCommands(), 3u);
  EXPECT_THAT(LogLines(), ::testing::Contains("User Break (Scan) at 510"));
  EXPECT_FALSE(drive().drq);
}

}  // namespace
}  // namespace vorn::test
