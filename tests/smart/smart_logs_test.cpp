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
#include "device/ata.h"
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

// Extended logs: the index counts entries from 1 over every page and lives in page 0's
// header; 48-bit addresses come as interleaved register images (error) or six bytes (test).
struct ExtLogCase {
  const char* what;
  size_t pages;
  uint16_t index;          // the newest entry
  size_t used;             // entries written, numbered 1..used, hour = number
  uint16_t count;          // the device error count
  std::vector<int> hours;  // the hours decoded, newest first
};

class ExtendedLogDecoding : public ::testing::TestWithParam<ExtLogCase> {};

void PrintTo(const ExtLogCase& c, std::ostream* os) {
  *os << c.what;
}

TEST_P(ExtendedLogDecoding, ErrorLogRingOverPages) {
  const ExtLogCase& c = GetParam();
  std::vector<SmartSector> pages(c.pages);
  pages[0][0] = 1;
  pages[0][2] = static_cast<uint8_t>(c.index);
  pages[0][3] = static_cast<uint8_t>(c.index >> 8);
  pages[0][500] = static_cast<uint8_t>(c.count);
  pages[0][501] = static_cast<uint8_t>(c.count >> 8);
  for (size_t n = 1; n <= c.used; ++n) {
    uint8_t* e = &pages[(n - 1) / 4][4 + (n - 1) % 4 * 124];
    e[72 + 12] = 0x42;  // READ VERIFY EXT, the fifth command structure
    uint8_t* r = e + 90;
    r[1] = 0x40;
    const uint64_t lba = 0x123456789A00 + n;  // LBA 7:0, 31:24, 15:8, 39:32, 23:16, 47:40
    const int order[] = {0, 3, 1, 4, 2, 5};
    for (int i = 0; i < 6; ++i) r[4 + i] = static_cast<uint8_t>(lba >> (8 * order[i]));
    r[32] = static_cast<uint8_t>(n);
  }
  const ErrorLog log = DecodeExtErrorLog(pages);
  EXPECT_EQ(log.count, c.count);
  std::vector<int> hours;
  for (const LoggedError& e : log.entries) hours.push_back(e.hours);
  EXPECT_EQ(hours, c.hours);
  if (!log.entries.empty()) {
    const LoggedError& newest = log.entries[0];
    EXPECT_EQ(newest.lba, 0x123456789A00u + c.index);
    EXPECT_EQ(ErrorAddress(newest), std::to_string(0x123456789A00u + c.index));
    EXPECT_EQ(CommandName(newest.command), "READ VERIFY EXT");
    EXPECT_EQ(ErrorBitNames(newest.error), "UNC");
  }
}

TEST_P(ExtendedLogDecoding, SelfTestLogRingOverPages) {
  const ExtLogCase& c = GetParam();
  // The same ring with 19 descriptors a page: scale the case's numbering.
  std::vector<SmartSector> pages(c.pages);
  pages[0][2] = static_cast<uint8_t>(c.index);
  pages[0][3] = static_cast<uint8_t>(c.index >> 8);
  for (size_t n = 1; n <= c.used; ++n) {
    uint8_t* e = &pages[(n - 1) / 19][4 + (n - 1) % 19 * 26];
    e[0] = 2;
    e[1] = 0x72;
    e[2] = static_cast<uint8_t>(n);
    const uint64_t lba = 0xABCDEF012300 + n;
    for (int i = 0; i < 6; ++i) e[5 + i] = static_cast<uint8_t>(lba >> (8 * i));
  }
  const SelfTestLog log = DecodeExtSelfTestLog(pages);
  // The self-test log has no count: every used descriptor is shown.
  const size_t places = c.pages * 19;
  std::vector<int> hours;
  for (const LoggedSelfTest& t : log.entries) hours.push_back(t.hours);
  std::vector<int> expected;
  if (c.index != 0 && c.index <= places)
    for (size_t age = 0; age < places; ++age) {
      const size_t n = (c.index - 1 + places - age) % places + 1;
      if (n > c.used) break;
      expected.push_back(static_cast<int>(n));
    }
  EXPECT_EQ(hours, expected);
  if (!log.entries.empty()) {
    EXPECT_EQ(log.entries[0].failing_lba, 0xABCDEF012300u + c.index);
    EXPECT_EQ(SelfTestResult(log.entries[0].status), "Failed: read");
    EXPECT_EQ(log.entries[0].status & 0x0F, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendedLogDecoding,
    ::testing::Values(ExtLogCase{"empty", 1, 0, 0, 0, {}},
                      ExtLogCase{"one page, two errors", 1, 2, 2, 2, {2, 1}},
                      ExtLogCase{"the count stops the ring", 1, 3, 3, 2, {3, 2}},
                      ExtLogCase{
                          "newest on page 1, older on page 0", 2, 6, 6, 6, {6, 5, 4, 3, 2, 1}},
                      ExtLogCase{"wrapped: newest on page 0, the rest from page 1",
                                 2,
                                 2,
                                 8,
                                 40,
                                 {2, 1, 8, 7, 6, 5, 4, 3}},
                      ExtLogCase{"index beyond the pages", 1, 5, 4, 4, {}}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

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

// A drive with 48-bit commands and SMART keeps general purpose logging: ERRLOG and TESTLOG
// read the extended logs through READ LOG EXT, with the same screens.
constexpr std::string_view kDrive48 = R"([[drive]]
device = 1
model = "VORN LOGS 48"
cylinders = 4
heads = 16
sectors = 63
capacity = 4032
media = "logs.img"
features = ["smart", "lba48"]
)";

// The READ LOG EXT commands of the last listing, as (log address, page).
std::vector<std::pair<int, int>> LogReads(const LogScenario& s) {
  std::vector<std::pair<int, int>> reads;
  for (const IssuedCommand& c : s.Issued(ata::kReadLogExt)) {
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.count_hob, 0);
    reads.emplace_back(c.sector, c.cyl_low | c.cyl_high_hob << 8);
  }
  return reads;
}

TEST(SmartExtendedLogs, ErrlogAndTestlogReadLogs03hAnd07h) {
  LogScenario s(std::string(kDrive48) + std::string(kDefect));
  std::ofstream(s.h.v.File("vorn.cfg"), std::ios::binary) << "#DEVICE=1\r\n#SCAN_LBA=1\r\n";
  s.h.Command("i");
  s.h.Type("scan\r");
  s.h.Extended(kF4);
  s.h.Run();
  s.Run("smart test", "1\ry");
  s.h.clock.AdvanceUs(100'000'000);
  s.trace.log.clear();
  Lines rows = s.Run("smart errlog");
  ASSERT_GE(rows.size(), 8u);
  for (std::string& row : rows) row = Left(row);
  EXPECT_EQ(rows[4], "Errors logged: 1, the last 1 below");
  EXPECT_EQ(rows[6], "   1     0  READ VERIFY            1000  UNC");
  EXPECT_EQ(rows[7], "Successful");
  EXPECT_EQ(LogReads(s), (std::vector<std::pair<int, int>>{{0x00, 0}, {0x03, 0}}));
  EXPECT_TRUE(s.Issued(ata::kSmart).empty());  // no summary log read

  s.trace.log.clear();
  rows = s.Run("smart testlog");
  ASSERT_GE(rows.size(), 7u);
  for (std::string& row : rows) row = Left(row);
  EXPECT_EQ(rows[5], "  1 Short       Failed: read        70%     0       1000");
  EXPECT_EQ(rows[6], "Successful");
  EXPECT_EQ(LogReads(s), (std::vector<std::pair<int, int>>{{0x00, 0}, {0x07, 0}}));
}

// Without 48-bit commands the drive has no general purpose logging: the summary logs, and
// READ LOG EXT is never sent.
TEST(SmartExtendedLogs, ADriveWithoutThemIsReadThroughTheSummaryLogs) {
  LogScenario s(std::string(kDrive) + std::string(kDefect));
  s.trace.log.clear();
  EXPECT_EQ(s.Run("smart errlog")[4], "Errors logged: 0");
  EXPECT_EQ(s.Run("smart testlog")[4], "No self-test logged");
  const std::vector<uint8_t> commands = s.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), ata::kReadLogExt), 0);
  EXPECT_EQ(s.Issued(ata::kSmart).size(), 2u);
}

}  // namespace
}  // namespace vorn::test
