// SPDX-License-Identifier: GPL-2.0-or-later
// The SMART command on the simulated bench: each word end to end, the questions, self-tests
// that run in time, and the attribute table of a drive given a real-looking sector.
#include "smart/smart_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/sim_bus.h"
#include "smart/smart_data.h"
#include "support/device_harness.h"
#include "support/register_driver.h"

namespace vorn::test {
namespace {

using Lines = std::vector<std::string>;

// Each test builds its own bench, so no drive state carries over between tests. The constructor
// starts on drive 1 and clears the screen, which leaves the prompt on row 3, where Output() and
// the fixed Attr() positions expect the command line.
struct SmartScenario : BenchScenario {
  explicit SmartScenario(std::string_view bench = {}) : BenchScenario(bench) {
    StartOn(1);
    h.Command("cls");
  }
  // From row 4 (after the command line) to the row before the next prompt.
  Lines Output() const {
    Lines rows;
    // The first two rows are a blank one and the heading, and the last is the blank one before the
    // prompt. That is why the tests read the verdict of a command at size() - 2. A listing that
    // scrolls the command line away must be read with Screen() instead.
    for (int row = 4; row <= 24 && !h.Row(row).starts_with("VORN>"); ++row)
      rows.push_back(h.Row(row));
    return rows;
  }
  // Types the command and Enter, then `keys` for its questions, and runs to the prompt.
  Lines Run(std::string_view command, std::string_view keys = {}) {
    // The screen is cleared before each command because Output() starts at a fixed row; a second
    // command in the same test would otherwise be read from the wrong place.
    h.Command("cls");
    // The answers are typed ahead, before the shell runs, and wait in the keyboard queue until the
    // command asks its questions.
    h.Type(std::string(command) + "\r" + std::string(keys));
    h.Run();
    return Output();
  }
  // SMART commands (B0h to the command register) the drive received since the last check.
  int SmartCommandsSent() {
    // Counting also empties the trace, so each call covers only the writes since the one before. A
    // test may call it just to drop what earlier commands sent.
    const auto w = trace.Writes();
    const auto n = std::count(w.begin(), w.end(), std::pair<uint16_t, uint16_t>{0x1F7, 0xB0});
    trace.Clear();
    return static_cast<int>(n);
  }
  // The drive that StartOn(1) selected, for checking what a command changed inside it and not only
  // what the screen says.
  sim::SimDrive& drive() { return *sim->Drive(1); }
};

bool Has(const Lines& rows, std::string_view text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

TEST(SmartCommand, WithoutAKnownWordShowsTheWordTable) {
  const Lines table = {
      "-=- -=- -=- -=- -=- Smart Online Help -=- -=- -=- -=- -=-",
      "-[cmd]----------[description]----------------------------",
      R"( HELP [cmd]  - Advanced help for "SMART" parameters)",
      " Off         - Disable SMART operations",
      " On          - Enable SMART operations",
      " AAS         - Enable/Disable attribute autosave",
      " Test        - Execute OFF-LINE IMMEDIATE tests",
      " Data        - SMART Read data",
      " Attr        - SMART attributes with thresholds",
      " Health      - SMART overall health (RETURN STATUS)",
      " ErrLog      - SMART error log",
      " TestLog     - SMART self-test log",
      "",
  };
  for (const char* command : {"smart", "smart foo", "smart foo bar"}) {
    SmartScenario s;
    Lines rows = s.Run(command);
    // Guards the heading access and the erase of two rows below, which need at least that many
    // rows.
    ASSERT_GE(rows.size(), 2u);
    const std::string heading = rows[1];
    rows.erase(rows.begin(), rows.begin() + 2);
    EXPECT_EQ(rows, table) << command;
    // Without a word the heading says "Online help"; an unknown word is repeated there in
    // capitals, with the same table below it.
    const std::string word = std::string_view(command) == "smart" ? "Online help" : "FOO";
    EXPECT_TRUE(heading.starts_with(" ■ Smart -> " + word)) << heading;
    // rows[1] is on screen row 5. The blank, the mark, "Smart" and the arrow with their spaces
    // take 12 columns, so the word starts in column 13.
    EXPECT_EQ(s.h.Attr(2, 5), 0x0B);   // ■
    EXPECT_EQ(s.h.Attr(13, 5), 0x02);  // the word
    EXPECT_EQ(s.SmartCommandsSent(), 0);
  }
  // A second word appears in the heading too, in quotes, even though the first one is unknown.
  SmartScenario s;
  EXPECT_EQ(s.Run("smart foo bar")[1], R"( ■ Smart -> FOO -> "BAR")");
}

TEST(SmartCommand, OffAndOnShowInIdentify) {
  SmartScenario s;
  EXPECT_EQ(s.Run("smart off"),
            (Lines{"", " ■ Smart -> OFF", "SMART Disable Operations", "Successful", ""}));
  // The state is read back through IDENTIFY, so the test sees that the drive itself changed and
  // not only that the command reported success.
  EXPECT_TRUE(Has(s.Run("id"), "SMART: Present, but Disabled"));
  // With SMART disabled the drive aborts READ DATA; the last row is blank, so the error is the one
  // before it.
  const Lines refused = s.Run("smart data");
  EXPECT_EQ(refused[refused.size() - 2], "Command aborted");
  EXPECT_EQ(s.Run("smart on"),
            (Lines{"", " ■ Smart -> ON", "SMART Enable Operations", "Successful", ""}));
  const Lines id = s.Run("id");
  EXPECT_TRUE(Has(id, "SMART: Enabled"));
  EXPECT_FALSE(Has(id, "Disabled"));
}

TEST(SmartCommand, AutosaveTakesOnlyZeroOneAndEsc) {
  SmartScenario s;
  // y, Enter, x and blank do nothing.
  EXPECT_EQ(s.Run("smart aas", "y\rx 0"),
            (Lines{"", " ■ Smart -> AAS", "Attribute AutoSave enable/disable",
                   "<1>=Enable, <0>=Disable, <ESC>=Cancel: Disable", "Successful", ""}));
  // The setting is checked in the drive as well, since the "Disable" on the screen is only the
  // echo of the accepted key.
  EXPECT_FALSE(s.drive().nv.autosave);
  EXPECT_EQ(s.Run("smart aas", "1")[3], "<1>=Enable, <0>=Disable, <ESC>=Cancel: Enable");
  EXPECT_TRUE(s.drive().nv.autosave);
  // Drops the commands sent by the two runs above, so that the count after Esc covers the
  // cancelled run alone.
  s.SmartCommandsSent();
  s.h.Command("cls");
  s.h.Type("smart aas\r");
  // Esc goes in through Key() and not as typed text, so the steps of Run() are written out here.
  s.h.Key(kKeyEsc);
  s.h.Run();
  EXPECT_EQ(s.Output(), (Lines{"", " ■ Smart -> AAS", "Attribute AutoSave enable/disable",
                               "<1>=Enable, <0>=Disable, <ESC>=Cancel: Cancel", "UserBreak", ""}));
  EXPECT_EQ(s.SmartCommandsSent(), 0);
}

TEST(SmartCommand, TestPromptListsTheSubcommandsAndCancels) {
  SmartScenario s;
  const Lines rows = s.Run("smart test", "2\rn");
  // The fixed indexes below depend on this count. Twenty rows fill screen rows 4 to 23 and leave
  // the prompt on row 24, so nothing has scrolled.
  ASSERT_EQ(rows.size(), 20u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[2], " -=- -=- SMART Execute OFF-LINE immediate (tests) -=- -=-");
  EXPECT_EQ(rows[3], std::string(58, '-'));
  EXPECT_EQ(rows[4], " 0       Execute SMART off-line routine (off-line)");
  EXPECT_EQ(rows[14], " 192-255 Vendor specific");
  EXPECT_EQ(rows[16], "Select a test (0-255, blank or any symbol for cancel): 2");
  EXPECT_EQ(rows[17], R"(Starting routine 2, press "Y" to process: N)");
  EXPECT_EQ(rows[18], "UserBreak");
  // The number alone starts nothing: after the N no SMART command has reached the drive.
  EXPECT_EQ(s.SmartCommandsSent(), 0);

  const struct {
    std::string_view typed, message;
  } cancels[] = {
      {"\r", ""},
      {"x\r", ""},
      {"300\r", " ! ERROR: No such test (0-255), nothing started"},
      {"-1\r", " ! ERROR: No such test (0-255), nothing started"},
  };
  // An empty line or a symbol cancels without a word, while a number outside 0 to 255 first gets
  // an error row. That row is at size() - 3, just above "UserBreak".
  for (const auto& c : cancels) {
    const Lines r = s.Run("smart test", c.typed);
    EXPECT_EQ(r[r.size() - 2], "UserBreak") << c.typed;
    if (!c.message.empty()) {
      EXPECT_EQ(r[r.size() - 3], c.message);
    }
    EXPECT_EQ(s.SmartCommandsSent(), 0) << c.typed;
  }
}

TEST(SmartCommand, BackgroundSelfTestShowsInProgressThenCompleted) {
  SmartScenario s;
  const Lines started = s.Run("smart test", "$1\ry");  // a number may be typed in hex
  // The answer was typed as a small y; the question echoes it as a capital.
  EXPECT_EQ(started[started.size() - 3], R"(Starting routine 1, press "Y" to process: Y)");
  EXPECT_EQ(started[started.size() - 2], "Successful");
  const Lines running = s.Run("smart data");
  EXPECT_EQ(running[5], "Self-test execution status: 90%, and IN PROGRESS");
  // rows[5] is on screen row 9. "Self-test execution status: " takes 28 columns and "90%, and "
  // another 9, so the state starts in column 38.
  EXPECT_EQ(s.h.Attr(38, 9), 0x0E);  // IN PROGRESS in yellow
  // The simulated clock moves only when told to, so 100 s are added here to get past the end of
  // the 90 s test without really waiting.
  s.h.clock.AdvanceUs(100'000'000);  // the short test takes 90 s
  const Lines done = s.Run("smart data");
  EXPECT_EQ(done[5], "Self-test execution status: Completed, and previous test");
  EXPECT_EQ(done[6], "     completed without error or no test has ever been run.");
}

TEST(SmartCommand, CaptiveSelfTestOutlastsTheWaitAndIsReportedStarted) {
  SmartScenario s;
  // The time is taken from the harness clock, so the limits below measure simulated time and do
  // not depend on how fast the test machine is.
  const uint64_t start = s.h.clock.NowUs();
  const Lines started = s.Run("smart test", "129\rY");
  // Running out of patience is no error for a captive test: the drive stays busy while it works,
  // and the command counts as started.
  EXPECT_EQ(started[started.size() - 2], "Successful");
  const uint64_t waited = s.h.clock.NowUs() - start;
  // 500 polls in 5,000,000 us make 10 ms a poll. The upper limit leaves less than one second for
  // everything else and shows that the wait happened once, not twice.
  EXPECT_GE(waited, 5'000'000u);  // WaitCommandReady's 500 polls
  EXPECT_LT(waited, 6'000'000u);
  EXPECT_TRUE(s.h.v.flags.busy);
  // The drive is still busy: READ DATA is not even sent.
  EXPECT_EQ(s.Run("smart data"), (Lines{"", " ■ Smart -> DATA", "TimeOut", ""}));
  // More than 5 s have already passed in the wait, so another 90 s takes the drive past the end of
  // its test, and it answers again.
  s.h.clock.AdvanceUs(90'000'000);
  EXPECT_EQ(s.Run("smart data")[5], "Self-test execution status: Completed, and previous test");
}

TEST(SmartCommand, DataDecodesTheDrivesSector) {
  SmartScenario s;
  EXPECT_EQ(
      s.Run("smart data"),
      (Lines{"", " ■ Smart -> DATA", " -=- -=- -=- -=- -=- SMART read data -=- -=- -=- -=- -=-",
             std::string(57, '-'), "Off-line data collection status: Never started",
             "Self-test execution status: Completed, and previous test",
             "     completed without error or no test has ever been run.",
             "Time to complete off-line data collection: 30",
             "Off-line data collection capability (bit-mapped): 91", "Error logging capability: 1",
             "Short self-test routine polling time (min): 2",
             "Extended self-test routine polling time (min): 12", "CheckSum: OK", "Successful",
             ""}));
  // rows[4] is on screen row 8, and "Off-line data collection status: " takes 33 columns, so the
  // value starts in column 34.
  EXPECT_EQ(s.h.Attr(34, 8), 0x0F);  // the value in white
}

// A drive with a sector of our own: 18 attributes, so the table takes two pages.
struct RealLookingDrive {
  RealLookingDrive() {
    SmartSector data{}, thresholds{};
    const struct {
      uint8_t id, value, worst, threshold;
      uint64_t raw;
    } table[] = {
        {1, 100, 100, 46, 7111}, {3, 100, 100, 25, 1},    {4, 99, 99, 0, 721},
        {5, 90, 90, 24, 69},     {7, 100, 100, 47, 1965}, {8, 100, 100, 19, 0},
        {9, 96, 96, 0, 2208},    {10, 20, 20, 20, 3},     {12, 100, 100, 0, 635},
        {192, 100, 100, 0, 14},  {193, 98, 98, 0, 57881}, {194, 100, 100, 0, 28},
        {195, 100, 100, 0, 0},   {196, 100, 100, 0, 69},  {197, 100, 100, 0, 2},
        {198, 100, 100, 0, 0},   {199, 200, 190, 195, 0}, {240, 200, 200, 0, 0},
    };
    for (size_t i = 0; i < std::size(table); ++i) {
      // Entries of 12 bytes follow the two bytes at the start of the sector: id at 0, flags from
      // 1, value at 3, worst at 4 and the raw value from 5.
      uint8_t* e = &data[2 + 12 * i];
      e[0] = table[i].id;
      e[1] = 0x32;
      e[3] = table[i].value;
      e[4] = table[i].worst;
      // The six raw bytes go in lowest first: 57881 is E219h, so e[5] becomes 19h and e[6] becomes
      // E2h.
      for (int b = 0; b < 6; ++b) e[5 + b] = static_cast<uint8_t>(table[i].raw >> (8 * b));
      thresholds[2 + 12 * i] = table[i].id;
      thresholds[3 + 12 * i] = table[i].threshold;
    }
    // Off-line status 82h, which the data listing shows as "Completed OK".
    data[362] = 0x82;
    data[511] = 0x11;  // a wrong checksum: the drive passes the sector on as it is
    // Byte 511 is still zero when the sum is taken, so storing the negated sum there brings the
    // whole sector to 0 modulo 256. With a sum of 237, for example, it would be 19.
    thresholds[511] = static_cast<uint8_t>(-SectorSum(thresholds));
    // Must come after byte 511 is set, because the number in the FAIL message is the sum of all
    // 512 bytes.
    data_sum = SectorSum(data);
    // The data sector is written as raw bytes and the thresholds as hex text, so the bench has to
    // load a sector in either form.
    std::ofstream(files.path() / "data.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), 512);
    std::ofstream text(files.path() / "thresholds.hex");
    for (size_t i = 0; i < 512; ++i) {
      // Two hex digits, the separator and the closing zero; the separator ends the line after
      // every 16th byte.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x%c", thresholds[i], i % 16 == 15 ? '\n' : ' ');
      text << hex;
    }
  }
  std::string Bench() const {
    // The bench text holds only paths into `files`, so the fixture is made before the scenario
    // that uses them.
    return sim::testing::OneDrive("smart_data = \"" + (files.path() / "data.bin").string() +
                                  "\"\nsmart_thresholds = \"" +
                                  (files.path() / "thresholds.hex").string() + "\"");
  }
  sim::testing::TempDir files;
  uint8_t data_sum = 0;
};

// Takes fixed rows, both ends included and the prompt too, for listings that have scrolled and no
// longer start at row 4.
Lines Screen(const SmartScenario& s, int first, int last) {
  Lines rows;
  for (int row = first; row <= last; ++row) rows.push_back(s.h.Row(row));
  return rows;
}

TEST(SmartCommand, AttributeTablePagesMarksAndSums) {
  RealLookingDrive fixture;
  // The checksum row, the column heading, 14 of the 18 attributes and the page prompt: 17 rows.
  // Attribute 10 is marked because its value of 20 has reached its threshold of 20.
  const Lines first_page = {
      "CheckSum: FAIL, " + std::to_string(fixture.data_sum),
      "  ID Attribute            Flag Val Wst Thr Raw value",
      "   1 Raw read error rate  0032 100 100  46 7111",
      "   3 Spin-up time         0032 100 100  25 1",
      "   4 Start/stop count     0032  99  99   0 721",
      "   5 Reallocated sectors  0032  90  90  24 69",
      "   7 Seek error rate      0032 100 100  47 1965",
      "   8 Seek time perf.      0032 100 100  19 0",
      "   9 Power-on time        0032  96  96   0 2208",
      "! 10 Spin retry count     0032  20  20  20 3",
      "  12 Power cycle count    0032 100 100   0 635",
      " 192 Power-off retracts   0032 100 100   0 14",
      " 193 Load cycles          0032  98  98   0 57881",
      " 194 Temperature          0032 100 100   0 28",
      " 195 ECC recovered        0032 100 100   0 0",
      " 196 Reallocation events  0032 100 100   0 69",
      "Press any key to continue...",
  };
  // The three counts are the raw values of attributes 5, 197 and 198. The last two are on the
  // second page, so the sums come from the whole list and not from the rows shown.
  const Lines end = {"! failing now   * failed in the past",
                     "Reallocated: 69  Pending: 2  Uncorrectable: 0", "Successful", "", "VORN>"};
  {
    // Esc at the page prompt ends the listing; the counts still follow.
    SmartScenario s(fixture.Bench());
    s.h.Command("cls");
    s.h.Type("smart attr\r");
    s.h.Key(kKeyEsc);
    s.h.Run();
    Lines want = first_page;
    want.insert(want.end(), end.begin(), end.end());
    // 17 rows of the page and 5 of the ending fill rows 3 to 24 exactly.
    EXPECT_EQ(Screen(s, 3, 24), want);
    EXPECT_EQ(s.h.Attr(1, 12), 0x0C);   // failing now: light red
    EXPECT_EQ(s.h.Attr(14, 21), 0x0C);  // 69 reallocated: a count above zero in light red
  }
  SmartScenario s(fixture.Bench());
  s.h.Command("cls");
  // The x answers the page prompt; unlike Esc, it lets the listing go on.
  s.h.Type("smart attr\rx");
  s.h.Run();
  // The column heading is repeated on the second page. Attribute 199 gets the star because its
  // value of 200 is above the threshold of 195 but its worst of 190 is below it.
  Lines want = {"  ID Attribute            Flag Val Wst Thr Raw value",
                " 197 Pending sectors      0032 100 100   0 2",
                " 198 Uncorrectable        0032 100 100   0 0",
                "*199 UDMA CRC errors      0032 200 190 195 0",
                " 240 Head flying hours    0032 200 200   0 0"};
  want.insert(want.end(), end.begin(), end.end());
  EXPECT_EQ(Screen(s, 15, 24), want);
  // The page starts on row 15 and attribute 199 is its fourth row, hence row 18.
  EXPECT_EQ(s.h.Attr(1, 18), 0x0E);  // failed in the past: yellow
}

TEST(SmartCommand, RealDriveSectorIsShownByteForByte) {
  RealLookingDrive fixture;
  SmartScenario s(fixture.Bench());
  const Lines data = s.Run("smart data");
  EXPECT_EQ(data[4], "Off-line data collection status: Completed OK");
  // A wrong checksum is reported with the sum but stops nothing: the fields above it are still
  // decoded and shown.
  EXPECT_EQ(data[12], "CheckSum: FAIL, " + std::to_string(fixture.data_sum));
}

}  // namespace
}  // namespace vorn::test
