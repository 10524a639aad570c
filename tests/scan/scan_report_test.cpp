// SPDX-License-Identifier: GPL-2.0-or-later
// The report a scan leaves in vorn-reports/: what it holds for every kind of defect, the
// remapper's results, a broken-off scan, where it goes and how it is refused; then its three
// files read by the programs they are written for (a JSON Schema validator, ddrescuelog, a
// headless browser).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "report/report_files.h"
#include "report/report_text.h"
#include "scan/scan_command.h"
#include "scan_fixture.h"
#include "support/external_tool.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Scans simulated drives with planted defects and checks the report in two stages: first the
// record kept in memory, then the files written from it. Build makes the drive and a new Vorn,
// Scan writes vorn.cfg, queues the menu's keys and runs ScanCommand to its end, and only then do
// Record and Report have something to show. The keys must be queued before ScanCommand, since the
// menu and the scan both read them. The last tests hand the finished files to outside programs and
// are skipped where a program is not installed.
constexpr uint8_t kF4 = 0x3E, kDown = 0x50, kEsc = 27;
// Bits of the ATA error register. Each defect sets a single one, so its block falls in a single
// error class.
constexpr uint8_t kUnc = 0x40, kIdnf = 0x10, kAbrt = 0x04, kAmnf = 0x01, kT0nf = 0x02;
constexpr const char* kSerial = "RPT-0001";

// What one listed block must show. Where failing is false the drive reported no address, and the
// entry holds -1 as its failing sector.
struct Expected {
  int64_t sector;
  const char* cls;
  bool failing;  // the drive names the sector
};

// One defect of each kind, each in a block of its own; the busy one outlasts the block timer
// (1000 polls of 500 us for a 1 s time-out) but not the wait that follows it.
const std::vector<Expected> kEveryKind{
    {1000, "unc", true},    {3000, "idnf", true},    {5000, "abrt", true},
    {7000, "amnf", true},   {9000, "t0nf", true},    {11000, "time", false},
    {13000, "slow", false}, {15000, "brown", false}, {17000, "red", false}};

class ScanReport : public ScanFixture {
 protected:
  // The defects follow the order of kEveryKind, so that listed block i can be checked against
  // entry i. They lie 2000 sectors apart, far more than the 255 of a block, so no two share one.
  void BuildEveryKind() {
    Build({}, {{.lba = 1000, .error = kUnc},
               {.lba = 3000, .error = kIdnf},
               {.lba = 5000, .error = kAbrt},
               {.lba = 7000, .error = kAmnf},
               {.lba = 9000, .error = kT0nf},
               {.lba = 11000, .busy_ms = 1200},
               {.lba = 13000, .delay_ms = 40},
               {.lba = 15000, .delay_ms = 100},
               {.lba = 17000, .delay_ms = 200}});
    // Set after Build, which makes a new Vorn and fills in its identification afresh.
    SetSerial(kSerial);
  }
  // IDENTIFY words 10-19 as a drive fills them: right-aligned, blanks before.
  void SetSerial(std::string serial) {
    // The serial may have at most 20 characters, or the count of blanks wraps round. "RPT-0001"
    // gets 12 blanks in front.
    serial.insert(0, 20 - serial.size(), ' ');
    // The first character of each pair goes in the high byte: after six words of blanks, word 16
    // holds "RP" as 0x5250.
    for (int w = 0; w < 10; ++w)
      v->drive.identify[10 + w] = static_cast<uint16_t>(static_cast<uint8_t>(serial[2 * w]) << 8 |
                                                        static_cast<uint8_t>(serial[2 * w + 1]));
  }
  // An LBA scan of [0, end]; `remap` switches Remap on in the menu.
  void Scan(int64_t end, bool remap = false, std::string extra = "", uint64_t esc_after_us = 0) {
    // The time-out of 1 s comes from the file because the menu's prompt turns values this low into
    // 10. Lines in `extra` come last.
    Configure("#SCAN_LBA=1\r\n#SCAN_STARTLBA=0\r\n#SCAN_ENDLBA=" + std::to_string(end) +
              "\r\n#SCAN_TIMEOUT=1\r\n" + extra);
    if (remap) {
      // Four Downs from the first item reach Remap, and Space switches it on.
      for (int i = 0; i < 4; ++i) keys.PushExtended(kDown);
      keys.Push(' ');
    }
    keys.PushExtended(kF4);
    // The Esc carries a time on the simulated clock, counted from before the menu opens, so it
    // arrives in the middle of the scan. 0 queues no Esc.
    if (esc_after_us) keys.Push(kEsc, clock.NowUs() + esc_after_us);
    ScanCommand(*v);
  }
  const ScanRecord& Record() const { return v->scan.report.record; }
  // The listed blocks, one a line, for failure messages.
  std::string Listed() const {
    std::string text;
    for (const BlockEntry& b : Record().blocks)
      text += std::to_string(b.first) + "-" + std::to_string(b.last) + " " +
              ClassesText(b.classes) + " " + std::to_string(b.time_us) + " us, failing " +
              std::to_string(b.failing_sector) + "\n";
    return text;
  }
  std::vector<fs::path> Reports(std::string_view ext) const {
    std::vector<fs::path> found;
    // Iterating over a missing folder would throw. A scan with the report off leaves no folder,
    // and that counts as no reports.
    if (!fs::is_directory(Path(kReportFolder))) return found;
    for (const auto& e : fs::directory_iterator(Path(kReportFolder)))
      if (e.path().extension() == ext) found.push_back(e.path());
    return found;
  }
  // Reads of the sector number register: the failing address read back.
  size_t SectorNumberReads() const {
    return static_cast<size_t>(std::ranges::count_if(bus->log, [](const RecordingBus::Access& a) {
      return a.kind == RecordingBus::Kind::In8 && a.port == 0x1F3;
    }));
  }
  // Gives an empty path unless exactly one file has this extension, so it serves only while a
  // single scan has written reports.
  fs::path Report(std::string_view ext) const {
    const auto found = Reports(ext);
    return found.size() == 1 ? found.front() : fs::path();
  }
};

TEST_F(ScanReport, EveryDefectKindIsListedOnceWithItsSectorAndTheLegendsCounts) {
  BuildEveryKind();
  Scan(20399);
  const ScanRecord& r = Record();
  EXPECT_EQ(r.ending, ScanEnding::Finished);
  EXPECT_EQ(r.passes_finished, 1u);
  // 20400 sectors in blocks of 255 make 80 blocks.
  EXPECT_EQ(r.block_scans, 80u);
  EXPECT_EQ(r.sectors_scanned, 20400u);
  for (int c = 0; c < kReportClassCount; ++c)
    EXPECT_EQ(r.class_counts[c], v->scan.results.block_counters[c]) << kReportClassNames[c];
  // The five errors the drive reported and the time-out. Of the three delayed blocks only two
  // count as warnings.
  EXPECT_EQ(r.errors, 6);
  EXPECT_EQ(r.warnings, 2);

  ASSERT_EQ(r.blocks.size(), kEveryKind.size()) << Listed();
  for (size_t i = 0; i < kEveryKind.size(); ++i) {
    const Expected& e = kEveryKind[i];
    const BlockEntry& b = r.blocks[i];
    SCOPED_TRACE(e.cls);
    EXPECT_LE(b.first, e.sector);
    EXPECT_GE(b.last, e.sector);
    // Both ends are inclusive, so 254 means a block of 255 sectors.
    EXPECT_EQ(b.last - b.first, 254);
    EXPECT_EQ(ClassesText(b.classes), e.cls);
    EXPECT_EQ(b.failing_sector, e.failing ? e.sector : -1);
    // The time-out and the delayed blocks end without ERR, so no failing address is expected from
    // them.
    EXPECT_EQ((b.status & 0x01) != 0, e.failing) << "ERR in the status byte";
  }
  EXPECT_EQ(r.blocks[0].error, kUnc);
  EXPECT_EQ(r.blocks[4].error, kT0nf);
  EXPECT_GE(r.blocks[5].time_us, 500'000u) << "1000 polls of 500 us";
  EXPECT_EQ(r.drive.serial, kSerial) << "without the blanks before it";

  // All blocks are in the histogram; the zones hold every sector once.
  uint64_t binned = 0, zoned = 0;
  // Two independent sums over the same scan: the bins count blocks, the zones count sectors. A
  // block left out or counted twice would show in one of them.
  for (const LatencyBin& b : r.latency) binned += b.blocks;
  for (const ThroughputZone& z : r.zones) zoned += z.sectors;
  EXPECT_EQ(binned, 80u);
  EXPECT_EQ(zoned, 20400u);
  EXPECT_EQ(r.latency.back().blocks, 1u) << "the time-out in the last bin";
  EXPECT_EQ(r.latency.front().blocks, 0u) << "no block below 100 us";
}

// The failing sector read back from the registers in each addressing form: a CHS track, and a
// 48-bit block beyond LBA 0FFFFFFFh (its high bytes read with HOB).
TEST_F(ScanReport, TheFailingSectorIsReadInCHSAndIn48BitForm) {
  // Sector numbers start at 1 in CHS, so offset 5 on the track is sector 6. The LBA is 14 * 17 + 5
  // = 243.
  const int64_t chs_bad = (3 * 4 + 2) * 17 + 5;  // cylinder 3, head 2, sector 6
  Build({.cylinders = 20, .heads = 4, .sectors = 17, .capacity = 0, .lba = false},
        {{.lba = static_cast<uint64_t>(chs_bad), .error = kUnc}});
  Configure("#SCAN_LBA=0\r\n#SCAN_STARTCYL=0\r\n#SCAN_ENDCYL=19\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  ASSERT_EQ(Record().blocks.size(), 1u) << Listed();
  // A CHS block is one track, here starting at LBA 238.
  EXPECT_EQ(Record().blocks[0].first, chs_bad - 5);
  EXPECT_EQ(Record().blocks[0].failing_sector, chs_bad);
  EXPECT_EQ(Record().range_last, 20 * 4 * 17 - 1);

  // This is 1_0000_004Dh. If the high bytes were lost, the failing sector would come out as 77.
  const int64_t wide_bad = (int64_t{1} << 32) + 77;
  Build({.cylinders = 16383, .capacity = int64_t{1} << 33},
        {{.lba = static_cast<uint64_t>(wide_bad), .error = kUnc}});
  // A range of 601 sectors round the defect keeps the scan short on a drive of 2^33 sectors.
  Configure("#SCAN_LBA=1\r\n#SCAN_STARTLBA=" + std::to_string(wide_bad - 300) +
            "\r\n#SCAN_ENDLBA=" + std::to_string(wide_bad + 300) + "\r\n");
  keys.PushExtended(kF4);
  ScanCommand(*v);
  ASSERT_EQ(Record().blocks.size(), 1u) << Listed();
  EXPECT_EQ(Record().blocks[0].failing_sector, wide_bad);
  EXPECT_EQ(Record().drive.lba48_capacity, int64_t{1} << 33);
}

TEST_F(ScanReport, TheFilesAreWrittenWhole0600InA0700FolderAndTheScreenStaysAsItWas) {
  BuildEveryKind();
  Scan(20399);
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the folder's place would fail the next
  // check.
  ASSERT_EQ(::lstat(Path(kReportFolder).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The blanks of the model name become underscores, and the serial follows.
  const std::string name = "SCAN_TEST_DRIVE_RPT-0001_";
  for (const char* ext : {".json", ".map", ".html"}) {
    const fs::path file = Report(ext);
    ASSERT_FALSE(file.empty()) << ext;
    EXPECT_THAT(file.filename().string(), ::testing::StartsWith(name));
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << ext;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Path(kReportFolder)), fs::directory_iterator()), 3)
      << "no temporary file left";
  EXPECT_THAT(CommandArea(), HasSubstr("Done.\n\n")) << "nothing after the scan's last line";

  // A second scan in the same second gets a name of its own.
  Scan(20399);
  // Two pages prove that the second scan did not overwrite the first one's.
  EXPECT_EQ(Reports(".html").size(), 2u);
}

TEST_F(ScanReport, RemapResultsAndTheRepairedBlockLeaveTheMapfileGood) {
  // The range of 2550 sectors is ten blocks. Sector 1000 lies in block 765-1019 and sector 2000 in
  // block 1785-2039.
  Build({}, {{.lba = 1000, .error = kUnc, .repairable = true},
             {.lba = 2000, .error = kUnc, .repairable = false}});
  Scan(2549, true);
  const ScanRecord& r = Record();
  ASSERT_EQ(r.remaps.size(), 2u);
  EXPECT_EQ(r.remaps[0].sector, 1000);
  EXPECT_EQ(r.remaps[0].attempts, std::vector<bool>{true});
  EXPECT_TRUE(r.remaps[0].held);
  EXPECT_EQ(r.remaps[1].sector, 2000);
  // A remap that does not hold is tried three times, while one that holds ends the attempts at
  // once.
  EXPECT_EQ(r.remaps[1].attempts, (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(r.remaps[1].held);

  ASSERT_EQ(r.blocks.size(), 2u) << "a block scanned again stays one entry";
  EXPECT_EQ(r.blocks[0].failing_sector, 1000);
  // The first scan and one more after the repair. The block that stays bad has four: the first and
  // one after each attempt.
  EXPECT_EQ(r.blocks[0].scans, 2u);
  EXPECT_TRUE(r.blocks[0].recovered);
  EXPECT_EQ(r.blocks[1].failing_sector, 2000);
  EXPECT_EQ(r.blocks[1].scans, 4u);
  EXPECT_FALSE(r.blocks[1].recovered);
  // One failed scan of the repaired block and four of the other one.
  EXPECT_EQ(r.class_counts[7], 5) << "the legend counts every scan";

  const std::string map = test::ReadFile(Report(".map"));
  // The mapfile counts in bytes: 1785 * 512 = 0xDF200. The repaired block is part of this finished
  // area. In the bad block only sector 2000 is marked bad, and its neighbours, which were not read
  // one by one, are marked as not scraped.
  EXPECT_THAT(map, HasSubstr("\n0x00000000  0x000DF200  +\n"));  // sectors 0-1784
  EXPECT_THAT(map, HasSubstr("\n0x000DF200  0x0001AE00  /\n"));  // 1785-1999
  EXPECT_THAT(map, HasSubstr("\n0x000FA000  0x00000200  -\n"));  // 2000
  EXPECT_THAT(map, HasSubstr("\n0x000FA200  0x00004E00  /\n"));  // 2001-2039
}

TEST_F(ScanReport, AScanBrokenOffWithEscSaysHowFarItGot) {
  Build({}, {{.lba = 600, .delay_ms = 30}});
  // Sector 600 lies in the third block, 510-764. The first two take a few milliseconds, so an Esc
  // at 30 ms falls within the 30 ms delay of the third.
  Scan(25499, false, "", 30'000);
  const ScanRecord& r = Record();
  EXPECT_EQ(r.ending, ScanEnding::UserBreak);
  EXPECT_EQ(r.passes_finished, 0u);
  // The block under way is still finished, so the scan reached sector 765, the first one not
  // scanned. In the mapfile that is 765 * 512 = 0x5FA00.
  EXPECT_EQ(r.reached, 765);
  EXPECT_EQ(r.reached, v->scan.run.current_lba);
  const std::string map = test::ReadFile(Report(".map"));
  EXPECT_THAT(map, HasSubstr("# Interrupted\n"));
  EXPECT_THAT(map, HasSubstr("\n0x00000000  0x0005FA00  +\n0x0005FA00  "));  // 765 sectors
  EXPECT_THAT(map, HasSubstr("  ?\n"));
  EXPECT_THAT(test::ReadFile(Report(".json")), HasSubstr("\"ending\": \"user_break\""));
}

TEST_F(ScanReport, TheConfigurationTurnsItOffOrNamesThePage) {
  Build({}, {{.lba = 1000, .error = kUnc}});
  Scan(2549, false, "#SCAN_REPORT=0\r\n");
  EXPECT_FALSE(fs::exists(Path(kReportFolder)));
  EXPECT_EQ(SectorNumberReads(), 0u) << "off, the failing address is not read back";

  // Build also clears the bus trace, so the reads counted below belong to the second scan alone.
  Build({}, {{.lba = 1000, .error = kUnc}});
  Scan(2549, false, "#SCAN_REPORT=2\r\n");
  const fs::path html = Report(".html");
  ASSERT_FALSE(html.empty());
  // The command area is 59 columns wide and "Report: vorn-reports/" takes 21, so the row shows the
  // first 38 characters of the file name.
  EXPECT_THAT(CommandArea(), HasSubstr("Done.\nReport: vorn-reports/" +
                                       html.filename().string().substr(0, 59 - 21)));
  EXPECT_GT(SectorNumberReads(), 0u);
}

TEST_F(ScanReport, ALinkOrAFileAtTheFolderIsRefusedInOneLineAndTheScanIsUnaffected) {
  const TempDir elsewhere;
  Build({}, {{.lba = 1000, .error = kUnc}});
  fs::create_directory_symlink(elsewhere.path(), Path(kReportFolder));
  Scan(2549);
  // Nothing may be written through the link into the folder it points to.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_THAT(CommandArea(),
              HasSubstr("Done.\nCannot write the scan report: Is a symbolic link.\n"));
  // The refused report costs none of the scan's own results.
  EXPECT_EQ(v->scan.results.error_total, 1);

  // Removes the link itself, not the folder behind it.
  fs::remove(Path(kReportFolder));
  WriteFile(kReportFolder, "mine");
  Scan(2549);
  EXPECT_THAT(CommandArea(), HasSubstr("Cannot write the scan report: Not a directory.\n"));
  EXPECT_EQ(ReadFile(kReportFolder), "mine");
}

// The three files read by the programs they are written for.
class ScanReportTools : public ScanReport {
 protected:
  // The base SetUp comes first because it prepares the fixture. The scan runs before a test looks
  // for its tool, so a skipped test has scanned too.
  void SetUp() override {
    ScanReport::SetUp();
    BuildEveryKind();
    Scan(20399);
  }
};

TEST_F(ScanReportTools, TheJsonValidatesAgainstItsSchema) {
  if (const std::string why = NeedTool("python3 -c 'import jsonschema'", "python3-jsonschema");
      !why.empty())
    GTEST_SKIP() << why;
  const std::string src = VORN_SOURCE_DIR;
  const CommandOutput out =
      RunCommand("python3 " + src + "/tests/report/validate_report.py " + src +
                 "/data/vorn-scan-report.schema.json '" + Report(".json").string() + "'");
  // A valid report gives status 0 and no output. Otherwise the validator's text becomes the
  // failure message.
  EXPECT_EQ(out.status, 0) << out.out;
  EXPECT_EQ(out.out, "");
}

TEST_F(ScanReportTools, DdrescuelogListsExactlyTheBadSectorsTheDriveReported) {
  if (const std::string why = NeedTool("command -v ddrescuelog", "gddrescue"); !why.empty())
    GTEST_SKIP() << why;
  // With blocks of 512 bytes, the numbers ddrescuelog lists are the LBAs themselves.
  const CommandOutput out = RunCommand("ddrescuelog -l- -b512 '" + Report(".map").string() + "'");
  ASSERT_EQ(out.status, 0) << out.out;
  // Sector 11000 is missing because its block timed out and the drive named no sector.
  EXPECT_EQ(out.out, "1000\n3000\n5000\n7000\n9000\n");
  // The whole drive is there: what the scan covered is finished, the rest not tried.
  const CommandOutput finished =
      RunCommand("ddrescuelog -l+ -b512 '" + Report(".map").string() + "' | wc -l");
  // None of the six blocks with errors counts as finished, not even their other sectors: 20400 - 6
  // * 255 = 18870.
  EXPECT_EQ(std::stoll(finished.out), 20400 - 5 * 255 - 255);
}

TEST_F(ScanReportTools, ChromiumRendersThePageWithoutErrorAndOneMarkPerError) {
  if (const std::string why = NeedTool("command -v chromium", "chromium"); !why.empty())
    GTEST_SKIP() << why;
  const fs::path html = Report(".html");
  const std::string page = test::ReadFile(html);
  // Searched in the page's own text, so a reference the browser would ignore is found as well.
  for (const char* fetch : {"http:", "https:", "src=", "href=", "url(", "@import", "<script"})
    EXPECT_THAT(page, Not(HasSubstr(fetch))) << "the page loads nothing";

  const TempDir profile;
  // The time limit ends a browser that hangs, and a profile folder of its own keeps the run apart
  // from the user's settings.
  std::string chromium =
      "timeout 120 chromium --headless --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir='" +
      profile.path().string() + "'";
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) chromium += " --no-sandbox";
  const fs::path png = Path("report.png");
  const CommandOutput shot =
      RunCommand(chromium + " --enable-logging=stderr --v=0 --window-size=900,1270 --screenshot='" +
                 png.string() + "' 'file://" + html.string() + "'");
  ASSERT_EQ(shot.status, 0) << shot.out;
  // The page's console (a blocked load, a bad SVG attribute) is logged as CONSOLE lines.
  EXPECT_THAT(shot.out, Not(HasSubstr(":CONSOLE"))) << shot.out;
  EXPECT_GT(fs::file_size(png), 10'000u);

  // The log on stderr is dropped so that only the page's markup is searched for marks.
  const CommandOutput dom =
      RunCommand(chromium + " --dump-dom 'file://" + html.string() + "' 2>/dev/null");
  ASSERT_EQ(dom.status, 0);
  const std::regex mark("class=\"error-mark\"");
  const auto marks = std::distance(std::sregex_iterator(dom.out.begin(), dom.out.end(), mark),
                                   std::sregex_iterator());
  EXPECT_EQ(marks, 6) << "five errors and a time-out";
}

}  // namespace
}  // namespace vorn::test
