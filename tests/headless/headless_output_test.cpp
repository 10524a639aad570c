// SPDX-License-Identifier: GPL-2.0-or-later
// The headless run's own texts: the metrics' label escaping and sample lines, and the progress
// line on a terminal and in a log.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "headless/metrics.h"
#include "headless/scan_progress.h"

namespace vorn {
namespace {

// Reads back what a test wrote through the same stream. The position is left at the end of the
// file, and the stream stays open for the caller to close.
std::string Contents(std::FILE* f) {
  // Output still in the buffer must go out before the stream turns from writing to reading.
  std::fflush(f);
  std::rewind(f);
  std::string text;
  // `c` is an int so that EOF stays distinct from a 0xFF byte.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(Metrics, DriveTextsAreEscapedInEveryLabel) {
  const MetricsInput in{.labels = {.device = "/dev/sdb",
                                   .model = R"(ACME "Big" \ 2)",
                                   .serial = "S1\nX",
                                   .firmware = "1.0"},
                        .capacity_sectors = 1000,
                        .end_time_s = 1'700'000'000};
  const std::string text = MetricsText(in);
  // In this raw string the serial's line break is a backslash and an "n": a real one would split
  // the sample line.
  const std::string labels = R"(device="/dev/sdb",model="ACME \"Big\" \\ 2",serial="S1\nX")";
  // The closing brace right after the serial shows that firmware is no label here; only the info
  // sample adds it. 1000 sectors * 512 = 512000 bytes.
  EXPECT_NE(text.find("vorn_drive_capacity_bytes{" + labels + "} 512000\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("vorn_drive_info{" + labels + R"(,firmware="1.0"} 1)"), std::string::npos);
  EXPECT_NE(text.find("vorn_last_run_timestamp_seconds{" + labels + "} 1700000000\n"),
            std::string::npos);
}

TEST(Metrics, ScanAndUnknownHealth) {
  ScanRecord r;
  r.class_counts[7] = 2;  // unc
  r.class_counts[6] = 1;  // time
  r.sectors_scanned = 2'000'000;
  r.duration_us = 4'000'000;
  // The second entry keeps its defaults and is the one counted as "failed"; the first, with `held`
  // set, is the one "repaired".
  r.remaps.resize(2);
  r.remaps[0] = {.sector = 5, .attempts = {false, true}, .held = true};
  SmartReading smart;  // read, but the drive gave no verdict and keeps no counts
  MetricsInput in;
  in.labels.device = "bench:1";
  in.scan = &r;
  in.exit_status = 1;
  in.smart = &smart;
  const std::string text = MetricsText(in);
  const std::string l = R"(device="bench:1",model="",serial="")";
  // Failed blocks are 2 unc + 1 time = 3. Throughput is 2000000 sectors * 512 / 4 s = 256000000.
  // The line end added to each search keeps a value of 1 from matching 10.
  for (const std::string& line :
       {"vorn_scan_blocks{" + l + R"(,class="unc"} 2)", "vorn_scan_failed_blocks{" + l + "} 3",
        "vorn_scan_remapped_sectors{" + l + R"(,result="repaired"} 1)",
        "vorn_scan_remapped_sectors{" + l + R"(,result="failed"} 1)",
        "vorn_scan_duration_seconds{" + l + "} 4",
        "vorn_scan_throughput_bytes_per_second{" + l + "} 256000000",
        "vorn_scan_finished{" + l + "} 1", "vorn_scan_exit_status{" + l + "} 1"})
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("vorn_smart_healthy"), std::string::npos) << "no verdict, no sample";
  EXPECT_EQ(text.find("vorn_smart_pending"), std::string::npos);
}

TEST(HeadlessProgress, TerminalLineIsRewrittenInPlaceAndEnded) {
  std::FILE* f = std::tmpfile();
  ScanProgress p(f, true);
  ProgressPoint at{.first = 0, .last = 999, .current = 0, .elapsed_us = 0};
  p.Update(at);
  at.current = 500;
  at.elapsed_us = 100'000;  // too soon for another line
  p.Update(at);
  // One past `last`: 1000 of 1000 sectors done, hence 100.0%.
  at.current = 1000;
  at.elapsed_us = 1'000'000;
  at.slow = 2;
  at.failed = 1;
  p.Finish(at);
  // With no time elapsed there is no rate to estimate from, hence the dashes. 1000 sectors in one
  // second are 512000 bytes, shown as 0.5 MB/s. The erase sequence clears what a longer earlier
  // line would leave behind.
  EXPECT_EQ(Contents(f),
            "\r  0.0%  LBA 0  0.0 MB/s  -:--:-- left  slow 0  failed 0\033[K"
            "\r100.0%  LBA 1000  0.5 MB/s  0:00:00 left  slow 2  failed 1\033[K\n");
  std::fclose(f);
}

TEST(HeadlessProgress, LogGetsAPlainLineEveryFiveSecondsAndNoneForAShortScan) {
  std::FILE* quick = std::tmpfile();
  ScanProgress short_scan(quick, false);
  short_scan.Update({.last = 99, .current = 50, .elapsed_us = 1'000'000});
  short_scan.Finish({.last = 99, .current = 100, .elapsed_us = 2'000'000});
  EXPECT_EQ(Contents(quick), "");
  std::fclose(quick);

  std::FILE* f = std::tmpfile();
  ScanProgress p(f, false);
  for (uint64_t s = 1; s <= 12; ++s)  // a sector a second of 20
    p.Update({.last = 19, .current = static_cast<int64_t>(s), .elapsed_us = s * 1'000'000});
  // At second 5, 5 of 20 sectors are done and 15 remain at one a second. Second 12 is only two
  // past the last line, so it adds none.
  EXPECT_EQ(Contents(f),
            "vorn:  25.0%  LBA 5  0.0 MB/s  0:00:15 left  slow 0  failed 0\n"
            "vorn:  50.0%  LBA 10  0.0 MB/s  0:00:10 left  slow 0  failed 0\n");
  std::fclose(f);
}

}  // namespace
}  // namespace vorn
