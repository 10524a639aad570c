// SPDX-License-Identifier: GPL-2.0-or-later
// SMART HEALTH, ERRLOG and TESTLOG: the logs' decoding over sectors of the tests' own, and
// the three words end to end on the bench, after the events the drive counts.
#include "smart/smart_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "sim/drive_state.h"
#include "support/device_harness.h"
#include "support/files.h"

namespace vorn::test {
namespace {

using Lines = std::vector<std::string>;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A summary error log whose ring has gone round: seven errors, the newest in place 2.
TEST(SmartLogDecoding, ErrorLogRingIsReadNewestFirst) {
  SmartSector s{};
  s[0] = 1;
  s[1] = 2;
  s[452] = 7;
  for (uint8_t place = 0; place < 5; ++place) {
    uint8_t* e = &s[2 + place * 90];
    const uint8_t error_number = place < 2 ? 6 + place : 1 + place;  // places 0, 1: errors 6, 7
    e[48 + 7] = 0xC8;                                                // READ DMA
    Put32(e + 48 + 8, 1000u * error_number);
    e[60 + 1] = error_number == 7 ? 0x84 : 0x40;  // ICRC ABRT, else UNC
    e[60 + 3] = error_number;
    e[60 + 6] = 0xE1;  // LBA bit 24 in the device register
    e[60 + 28] = error_number;
  }
  const ErrorLog log = DecodeErrorLog(s);
  EXPECT_EQ(log.version, 1);
  EXPECT_EQ(log.count, 7);
  ASSERT_EQ(log.entries.size(), 5u);
  const int hours[] = {7, 6, 5, 4, 3};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(log.entries[i].hours, hours[i]) << i;
  EXPECT_EQ(log.entries[0].lba, 0x01000007u);
  EXPECT_EQ(log.entries[0].timestamp, 7000u);
  EXPECT_EQ(ErrorBitNames(log.entries[0].error), "ICRC ABRT");
  EXPECT_EQ(ErrorBitNames(log.entries[1].error), "UNC");
  EXPECT_EQ(CommandName(log.entries[0].command), "READ DMA");
  EXPECT_EQ(ErrorAddress(log.entries[0]), "16777223");
  // A command in CHS form leaves cylinder, head and sector.
  s[2 + 90 + 60 + 6] = 0xA5;
  s[2 + 90 + 60 + 4] = 0x12;
  EXPECT_EQ(ErrorAddress(DecodeErrorLog(s).entries[0]), "18/5/7");

  // Fewer errors than places: only those are shown; no index, no entries.
  s[452] = 2;
  EXPECT_EQ(DecodeErrorLog(s).entries.size(), 2u);
  s[1] = 0;
  EXPECT_TRUE(DecodeErrorLog(s).entries.empty());
  s[1] = 6;  // beyond the five places: nothing to trust
  EXPECT_TRUE(DecodeErrorLog(s).entries.empty());
  EXPECT_TRUE(DecodeErrorLog(SmartSector{}).entries.empty());
}

TEST(SmartLogDecoding, SelfTestLogStopsAtTheFirstUnusedDescriptor) {
  SmartSector s{};
  s[0] = 1;
  s[508] = 3;
  const struct {
    uint8_t subcommand, status;
    uint16_t hours;
    uint32_t lba;
  } tests[] = {{1, 0x00, 10, 0xFFFFFFFF}, {130, 0x73, 11, 1234567}, {2, 0x10, 12, 0xFFFFFFFF}};
  for (size_t i = 0; i < 3; ++i) {
    uint8_t* d = &s[2 + 24 * i];
    d[0] = tests[i].subcommand;
    d[1] = tests[i].status;
    d[2] = static_cast<uint8_t>(tests[i].hours);
    Put32(d + 5, tests[i].lba);
  }
  const SelfTestLog log = DecodeSelfTestLog(s);
  EXPECT_EQ(log.revision, 1);
  ASSERT_EQ(log.entries.size(), 3u);
  EXPECT_EQ(log.entries[0].subcommand, 2);
  EXPECT_EQ(log.entries[1].failing_lba, 1234567u);
  EXPECT_EQ(log.entries[2].hours, 10);
  EXPECT_EQ(SelfTestName(log.entries[1].subcommand), "Extended (captive)");
  EXPECT_EQ(SelfTestResult(log.entries[1].status), "Failed: read");
  EXPECT_EQ(SelfTestResult(log.entries[0].status), "Aborted by host");
  EXPECT_EQ(SelfTestName(66), "Vendor 66");
  EXPECT_EQ(SelfTestResult(0xF3), "In progress");
  EXPECT_EQ(CommandName(0x5A), "CMD 5Ah");
  EXPECT_EQ(ErrorBitNames(0), "-");
}

constexpr std::string_view kDrive = R"([[drive]]
device = 1
model = "VORN LOGS"
cylinders = 4
heads = 16
sectors = 63
capacity = 4032
media = "logs.img"
features = ["smart", "security", "hpa", "aam"]
)";

constexpr std::string_view kDefect = R"(
[[drive.defect]]
lba = 1000
error = ["unc"]
)";

// The command area's columns, without the scan's panel to the right of them.
std::string Left(const std::string& row) {
  std::string left = row.substr(0, 59);
  while (!left.empty() && left.back() == ' ') left.pop_back();
  return left;
}

struct LogScenario : BenchScenario {
  explicit LogScenario(std::string_view bench, const std::filesystem::path& media = {})
      : BenchScenario(bench, media) {
    StartOn(1);
  }
  Lines Run(std::string_view command, std::string_view keys = {}) {
    h.Command("cls");
    h.Type(std::string(command) + "\r" + std::string(keys));
    h.Run();
    Lines rows;
    for (int row = 4; row <= 24 && !h.Row(row).starts_with("VORN>"); ++row)
      rows.push_back(h.Row(row));
    return rows;
  }
};

TEST(SmartHealth, PassedOnAGoodDrive) {
  LogScenario s(kDrive);
  EXPECT_EQ(
      s.Run("smart health"),
      (Lines{"", " ■ Smart -> HEALTH", " -=- -=- -=- -=- SMART health -=- -=- -=- -=-",
             "---------------------------------------------------------", "Overall health: PASSED",
             "No attribute is at or below its threshold", "Successful", ""}));
  EXPECT_EQ(s.h.Attr(17, 8), 0x02);  // PASSED in green
}

TEST(SmartHealth, FailingNamesTheAttributesAtTheirThresholds) {
  // A real-looking data sector with two pre-failure attributes at their thresholds.
  TempDir files;
  SmartSector data{}, thresholds{};
  const uint8_t table[][3] = {{1, 100, 50}, {5, 36, 36}, {9, 90, 0}, {10, 97, 97}};
  for (size_t i = 0; i < std::size(table); ++i) {
    data[2 + 12 * i] = thresholds[2 + 12 * i] = table[i][0];
    data[3 + 12 * i] = 0x33;
    data[5 + 12 * i] = data[6 + 12 * i] = table[i][1];
    thresholds[3 + 12 * i] = table[i][2];
  }
  for (auto [name, sector] : {std::pair{"data.bin", &data}, {"thr.bin", &thresholds}})
    std::ofstream(files.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(sector->data()), 512);
  LogScenario s(std::string(kDrive) + "smart_data = \"" + (files.path() / "data.bin").string() +
                "\"\nsmart_thresholds = \"" + (files.path() / "thr.bin").string() + "\"\n");
  EXPECT_EQ(
      s.Run("smart health"),
      (Lines{"", " ■ Smart -> HEALTH", " -=- -=- -=- -=- SMART health -=- -=- -=- -=-",
             "---------------------------------------------------------",
             "Overall health: FAILING, a threshold is exceeded",
             "The drive predicts its own failure: copy the data off.",
             "At or below the threshold:", "  ID Attribute            Flag Val Wst Thr Raw value",
             "!  5 Reallocated sectors  0033  36  36  36 0",
             "! 10 Spin retry count     0033  97  97  97 0", "Successful", ""}));
  EXPECT_EQ(s.h.Attr(17, 8), 0x0C);  // FAILING in light red
}

TEST(SmartErrorLog, AScanOverADefectIsLoggedWithItsCommandAndSector) {
  LogScenario s(std::string(kDrive) + std::string(kDefect));
  EXPECT_EQ(s.Run("smart errlog")[4], "Errors logged: 0");
  std::ofstream(s.h.v.File("vorn.cfg"), std::ios::binary) << "#DEVICE=1\r\n#SCAN_LBA=1\r\n";
  s.h.Command("i");
  s.h.Type("scan\r");
  s.h.Extended(kF4);
  s.h.Run();
  Lines rows = s.Run("smart errlog");
  ASSERT_GE(rows.size(), 8u);
  for (std::string& row : rows) row = Left(row);  // the scan's panel stays beside
  EXPECT_EQ(rows[4], "Errors logged: 1, the last 1 below");
  EXPECT_EQ(rows[5], "  No Hours  Command                 LBA  Error");
  EXPECT_EQ(rows[6], "   1     0  READ VERIFY            1000  UNC");
  EXPECT_EQ(rows[7], "Successful");
  EXPECT_EQ(s.h.Attr(42, 10), 0x0C);  // the error bits in light red
}

TEST(SmartTestLog, AShortTestOverADefectFailsAtItsSector) {
  LogScenario s(std::string(kDrive) + std::string(kDefect));
  EXPECT_EQ(s.Run("smart testlog")[4], "No self-test logged");
  s.Run("smart test", "1\ry");
  s.h.clock.AdvanceUs(100'000'000);  // the short test takes 90 s
  const Lines rows = s.Run("smart testlog");
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[4], " No Test        Result             Left Hours First fail");
  EXPECT_EQ(rows[5], "  1 Short       Failed: read        70%     0       1000");
  EXPECT_EQ(rows[6], "Successful");
}

// 21 logged tests, the most a drive keeps: two pages, the header on each.
TEST(SmartTestLog, AFullLogIsPagedAndEscEndsIt) {
  TempDir media;
  sim::DriveState state;
  state.salt = sim::NewSalt();
  for (uint8_t n = 1; n <= 21; ++n) {
    sim::SelfTestLogEntry e{};
    e[0] = n % 2 ? 1 : 2;
    e[2] = n;  // the hour, to tell them apart
    Put32(&e[5], 0xFFFFFFFF);
    state.self_test_log.push_back(e);
  }
  std::string error;
  ASSERT_TRUE(sim::SaveDriveState(sim::StateFileOf(media.path() / "logs.img"), state, error));
  auto listing = [&](uint8_t key) {
    LogScenario s(kDrive, media.path());
    s.h.Command("cls");
    s.h.Type("smart testlog\r");
    s.h.Key(key);
    s.h.Run();
    Lines rows;
    for (int row = 3; row <= 24; ++row) rows.push_back(s.h.Row(row));
    return rows;
  };
  const std::string header = " No Test        Result             Left Hours First fail";
  // Esc at the first page's end: the newest fifteen tests only (the heading has scrolled
  // away by then).
  Lines rows = listing(kKeyEsc);
  const auto prompt = std::find(rows.begin(), rows.end(), "Press any key to continue...");
  ASSERT_NE(prompt, rows.end());
  EXPECT_EQ(*(prompt - 16), header);
  EXPECT_EQ(*(prompt - 15), "  1 Short       Completed            0%    21          -");
  EXPECT_EQ(*(prompt - 1), " 15 Short       Completed            0%     7          -");
  EXPECT_EQ(*(prompt + 1), "Successful");
  // Any other key: the second page under its own header, to the oldest test.
  rows = listing('x');
  const auto last = std::find(rows.begin(), rows.end(), "Successful");
  ASSERT_NE(last, rows.end());
  EXPECT_EQ(*(last - 7), header);
  EXPECT_EQ(*(last - 6), " 16 Extended    Completed            0%     6          -");
  EXPECT_EQ(*(last - 1), " 21 Short       Completed            0%     1          -");
}

}  // namespace
}  // namespace vorn::test
