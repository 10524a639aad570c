// SPDX-License-Identifier: GPL-2.0-or-later
// The report's pieces on records built by hand: the mapfile's runs, the record's limits and
// bins, escaping and names, and every bus and mode through the JSON Schema.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "report/report_files.h"
#include "report/report_html.h"
#include "report/report_json.h"
#include "report/report_mapfile.h"
#include "report/report_text.h"
#include "report/scan_record.h"
#include "support/external_tool.h"
#include "support/files.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Builds scan records by hand and checks what the report code makes of them: mapfile runs, listed
// blocks, latency bins, escaped text, file names, HTML and JSON. SmallRecord opens a record with
// one pass under way, Add feeds it a block at a time, and EndScanRecord closes it before a
// mapfile, page or JSON report is produced. Block classes travel as a 16-bit mask, one bit for
// each class number, so class 7 becomes 0x80 and a block may carry several.
constexpr uint16_t Class(int c) {
  return static_cast<uint16_t>(1u << c);
}
// Bit numbers for Class, not masks: 3 gives 0x08 and 7 gives 0x80.
constexpr int kSlow = 3, kUnc = 7;

// A 1000-sector drive scanned by LBA over [100, 899].
ScanRecord SmallRecord() {
  ScanRecord r;
  r.version = "0.1.0";
  r.drive = {.model = "TEST",
             .serial = "S1",
             .firmware = "1",
             .lba28_capacity = 1000,
             .sectors_total = 1000};
  r.bus.device_number = 1;
  r.settings = {.lba_mode = true, .start_lba = 100, .end_lba = 899, .timeout_seconds = 10};
  r.range_first = 100;
  r.range_last = 899;
  // The fixed epoch start keeps the record the same on every run. The settings are filled in
  // before this call; the latency test expects the bins to end at their 10-second time-out.
  BeginScanRecord(r, std::chrono::system_clock::time_point{}, 0);
  BeginScanPass(r);
  return r;
}

// `last` is included in the block. A `failing` of -1 means no sector is known to have failed, and
// `failed` is then false too, even for a time-out, which only its class bit tells.
void Add(ScanRecord& r, int64_t first, int64_t last, uint16_t classes, int64_t failing = -1,
         uint64_t us = 2000) {
  const bool failed = failing >= 0;
  AddScannedBlock(r, {.first = first,
                      .last = last,
                      .time_us = us,
                      .classes = classes,
                      .status = static_cast<uint8_t>(failed ? 0x51 : 0x50),
                      .error = static_cast<uint8_t>(failed ? 0x40 : 0),
                      .failed = failed,
                      .failing_sector = failing});
}

// One mapfile line in bytes, with `to` excluded, unlike Add's `last`: Line(100, 200, '+') has
// position 0xC800 and size 0xC800, both 100 * 512.
std::string Line(int64_t from, int64_t to, char status) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%08llX  0x%08llX  %c\n",
                static_cast<unsigned long long>(from * 512),
                static_cast<unsigned long long>((to - from) * 512), status);
  return text;
}

TEST(ReportMapfile, RunsOfFinishedBadUnknownAndUntriedSectorsCoverTheDrive) {
  ScanRecord r = SmallRecord();
  Add(r, 100, 199, 0);
  Add(r, 200, 254, Class(kUnc), 210);
  Add(r, 255, 299, Class(kSlow));
  Add(r, 300, 354, Class(6), -1, 5'000'000);  // a time-out: nothing known of it
  Add(r, 355, 599, 0);
  EndScanRecord(r, ScanEnding::UserBreak, "user break", 1'000'000, {});
  const std::string map = ScanMapfile(r);
  // The position is the sector after the last one scanned: 600 * 512 = 0x4B000.
  EXPECT_THAT(map, HasSubstr("# Interrupted\n# current_pos  current_status  current_pass\n"
                             "0x0004B000     ?               1\n"));
  const std::string header = "#      pos        size  status\n";
  const std::string body = map.substr(map.find(header) + header.size());
  // The UNC block 200 to 254 splits at its failing sector: only 210 is bad, the rest of the block
  // is merely not known to be good. A slow block counts as finished, a time-out leaves its whole
  // block unknown, and sectors outside the range stay untried.
  EXPECT_EQ(body, Line(0, 100, '?') + Line(100, 200, '+') + Line(200, 210, '/') +
                      Line(210, 211, '-') + Line(211, 255, '/') + Line(255, 300, '+') +
                      Line(300, 355, '/') + Line(355, 600, '+') + Line(600, 1000, '?'));
}

TEST(ReportMapfile, AFinishedPassCoversTheRangeAndARepairedBlockIsFinished) {
  ScanRecord r = SmallRecord();
  Add(r, 100, 354, Class(kUnc), 150);
  // Makes the next Add count as a second scan of the same block, so that its good result can mark
  // the first entry as recovered.
  r.rescan_next = true;  // as the remapper asks
  Add(r, 100, 354, 0);
  Add(r, 355, 609, 0);
  Add(r, 610, 864, Class(kUnc), 700);
  Add(r, 865, 899, 0);
  EndScanRecord(r, ScanEnding::Finished, "", 1'000'000, {});
  // One entry for the repaired block and one for the block at 610; the three good blocks leave
  // none, nor does the rescan.
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_TRUE(r.blocks[0].recovered);
  const std::string map = ScanMapfile(r);
  EXPECT_THAT(map, HasSubstr("# Finished\n"));
  // The repaired block merges with its good neighbour into one run, 100 to 609. Sectors from 900
  // on lie outside the range and stay untried although the pass finished.
  EXPECT_THAT(map, HasSubstr(Line(100, 610, '+') + Line(610, 700, '/') + Line(700, 701, '-') +
                             Line(701, 865, '/') + Line(865, 900, '+') + Line(900, 1000, '?')));
}

TEST(ReportRecord, FastBlocksLeaveNoEntryAndTheListStopsAtItsLimit) {
  ScanRecord r = SmallRecord();
  for (int i = 0; i < 1000; ++i) Add(r, 100, 354, Class(1));
  EXPECT_TRUE(r.blocks.empty());
  // Five slow blocks more than the list holds: they must be counted as left out, while
  // `block_scans` still counts every scan, fast ones included.
  for (size_t i = 0; i < kMaxListedBlocks + 5; ++i) Add(r, 100, 354, Class(kSlow));
  EXPECT_EQ(r.blocks.size(), kMaxListedBlocks);
  EXPECT_EQ(r.blocks_left_out, 5u);
  EXPECT_EQ(r.block_scans, 1000 + kMaxListedBlocks + 5);
}

TEST(ReportRecord, LatencyBinsRunFrom100UsToTheTimeOut) {
  ScanRecord r = SmallRecord();
  ASSERT_GE(r.latency.size(), 40u) << "ten a decade over five decades";
  EXPECT_EQ(r.latency.front().below_us, 100u);
  // The last bin but one ends at the time-out, and the last is open, for anything slower.
  EXPECT_EQ(r.latency[r.latency.size() - 2].below_us, 10'000'000u);
  EXPECT_EQ(r.latency.back().below_us, UINT64_MAX);
  struct Case {
    uint64_t us;
    uint64_t bin_below;
  };
  // A bin's bound is excluded: 99 us falls below 100, but 100 us goes to the next bin. Ten bins a
  // decade put that bound at 100 * 10^0.1 = 125.9, rounded up to 126.
  for (const Case c : {Case{99, 100}, Case{100, 126}, Case{999, 1000}, Case{1000, 1259},
                       Case{9'999'999, 10'000'000}, Case{10'000'000, UINT64_MAX}}) {
    // A fresh record for each case, so that exactly one bin holds one block and all others must be
    // empty.
    ScanRecord one = SmallRecord();
    Add(one, 100, 354, Class(1), -1, c.us);
    for (const LatencyBin& b : one.latency)
      EXPECT_EQ(b.blocks, b.below_us == c.bin_below ? 1u : 0u) << c.us << " us, bin " << b.below_us;
  }
}

TEST(ReportText, DriveTextIsEscapedAndNamesStayOneFile) {
  EXPECT_EQ(JsonString("a\"b\\c"), R"("a\"b\\c")");
  // A byte above 0x7F is written as the code point of the same number, so drive text that is not
  // valid UTF-8 still gives valid JSON.
  EXPECT_EQ(JsonString("\x01\xff"), R"("\u0001\u00ff")");
  EXPECT_EQ(HtmlEscape("<b>&'\""), "&lt;b&gt;&amp;&#39;&quot;");
  struct Case {
    const char *model, *serial, *want;
  };
  // Runs of spaces, dots and slashes turn into one underscore and leading ones vanish, so a model
  // cannot name another folder. Blank text becomes "unknown", and the untouched record's start
  // time gives the 1970 stamp.
  for (const Case c : {Case{"WDC WD5000AAKX-00ERMA0", "WD-WCC2EUK12345",
                            "WDC_WD5000AAKX-00ERMA0_WD-WCC2EUK12345_19700101T000000Z"},
                       Case{"../../etc/passwd", "a/b", "etc_passwd_a_b_19700101T000000Z"},
                       Case{"", "  ", "unknown_unknown_19700101T000000Z"}}) {
    ScanRecord r;
    r.drive.model = c.model;
    r.drive.serial = c.serial;
    EXPECT_EQ(ReportBaseName(r), c.want) << c.model;
  }
  ScanRecord r = SmallRecord();
  r.drive.model = "<script>alert(1)</script>";
  EndScanRecord(r, ScanEnding::Finished, "", 0, {});
  EXPECT_THAT(ScanReportHtml(r), Not(HasSubstr("<script")));
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // Each search starts one character past the last match, so overlapping matches count as well.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ReportHtml, OneMarkPerErrorUntilThereAreThousands) {
  ScanRecord few = SmallRecord();
  Add(few, 100, 354, Class(kUnc), 101);
  Add(few, 355, 609, Class(6), -1, 9'000'000);
  Add(few, 610, 864, Class(kSlow));
  EndScanRecord(few, ScanEnding::Finished, "", 0, {});
  // The UNC block and the time-out get a mark each, though the time-out has no failing sector; the
  // slow block is only a warning.
  EXPECT_EQ(Occurrences(ScanReportHtml(few), "class=\"error-mark\""), 2);

  ScanRecord many = SmallRecord();
  // 6000 errors over 800 sectors: at i = 800 the sector is 100 again, so the same sectors fail
  // many times.
  for (int i = 0; i < 6000; ++i)
    Add(many, 100 + i % 800, 100 + i % 800, Class(kUnc), 100 + i % 800);
  EndScanRecord(many, ScanEnding::Finished, "", 0, {});
  const std::string page = ScanReportHtml(many);
  // With this many errors the marks are bounded by the number of surface cells, not by the number
  // of errors.
  EXPECT_LE(Occurrences(page, "class=\"error-mark\""), static_cast<int>(many.surface.size()));
  // The cut falls inside the table's heading row, after its own "<tr", so only data rows are
  // counted: 500 shown and 5500 left to the JSON make the 6000.
  EXPECT_EQ(Occurrences(page.substr(page.find("failing sector")), "<tr"), 500);
  EXPECT_THAT(page, HasSubstr("5500 more in the JSON report."));
}

// The schema takes every bus and both modes, and each ending.
TEST(ReportSchema, EveryBusModeAndEndingValidates) {
  // Without the Python module the test is skipped, not failed.
  if (const std::string why = NeedTool("python3 -c 'import jsonschema'", "python3-jsonschema");
      !why.empty())
    GTEST_SKIP() << why;
  const TempDir dir;
  struct Case {
    const char* name;
    BusKind bus;
    bool lba;
    ScanEnding ending;
    bool read = false;
  };
  for (const Case c : {Case{"bench", BusKind::Bench, true, ScanEnding::Finished},
                       Case{"ports", BusKind::Ports, false, ScanEnding::UserBreak, true},
                       Case{"sgio", BusKind::Sgio, true, ScanEnding::Error, true}}) {
    ScanRecord r = SmallRecord();
    r.bus.bus.kind = c.bus;
    // The fields of all three buses are filled in every case, so the kind alone tells them apart.
    // Device 2 belongs to index 1 of `sgio_paths`.
    r.bus.device_number = 2;
    r.bus.command_block = 0x1F0;
    r.bus.bus.sgio_paths[1] = "/dev/sda";
    r.bus.bus.bench_file = "/tmp/bench.toml";
    r.settings.lba_mode = c.lba;
    r.settings.read = c.read;
    // A control character and a byte that is not UTF-8: copied unescaped, either would make the
    // file unreadable as JSON.
    r.drive.model = "odd \x01\xfe model";
    Add(r, 100, 354, Class(kUnc) | Class(12), 101);
    // The attempt names sector 101, the failing sector of the block just added, so the report also
    // has a failed remap to show.
    AddRemapAttempt(r, 101, false);
    EndScanRecord(r, c.ending, c.ending == ScanEnding::Finished ? "" : "why", 10, {});
    const auto path = dir.path() / (std::string(c.name) + ".json");
    const std::string json = ScanReportJson(r);
    // The report says which scan ran: a read or a verify.
    EXPECT_NE(json.find(std::string(R"("scan_by": ")") + (c.read ? "read" : "verify")),
              std::string::npos)
        << c.name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the validator opens it.
    std::ofstream(path) << json;
    const std::string src = VORN_SOURCE_DIR;
    const CommandOutput out =
        RunCommand("python3 " + src + "/tests/report/validate_report.py " + src +
                   "/data/vorn-scan-report.schema.json '" + path.string() + "'");
    EXPECT_EQ(out.status, 0) << c.name << ": " << out.out;
  }
}

}  // namespace
}  // namespace vorn::test
