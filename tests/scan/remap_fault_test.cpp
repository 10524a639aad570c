// SPDX-License-Identifier: GPL-2.0-or-later
// The remapper against a drive that cannot keep what it was asked to do: a reallocation that
// the simulated drive could not record (its state file is on a full disk) is no repair.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scan_fixture.h"
#include "sim/drive_state.h"
#include "support/bench_scenario.h"
#include "support/files.h"
#include "support/small_disk.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBench = std::string(kTinyBench) + R"(
[[drive.defect]]
lba = 1000
count = 1
error = ["unc"]
repairable = true
)";

TEST(RemapOnAFullDisk, ReallocationThatCannotBeStoredIsReportedAsNotRepaired) {
  SmallDisk disk(2 * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  // The image holds all its blocks, so that writing a sector needs no new one; the filled disk
  // then has no room for the drive's state file.
  std::ofstream(disk.path() / "tiny.img", std::ios::binary) << std::string(2016 * 512, '\0');
  disk.Fill();

  BenchScenario s(kBench, disk.path());
  ASSERT_TRUE(s.sim);
  ShellHarness& h = s.h;
  std::ofstream(h.v.File("vorn.cfg"), std::ios::binary)
      << "#DEVICE=1\r\n#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n";
  h.Start();
  h.Run();
  h.Command("i");
  h.Type("scan\r");
  for (int i = 0; i < 4; ++i) h.Extended(kDown);  // item 5, Remap
  h.Key(' ');
  h.Extended(kF4);
  h.Run();

  const auto log = LogLines(h.v.File("vorn.log"));
  EXPECT_THAT(log, Not(Contains("Ok, repaired.")));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Can't remap."), 3);
  EXPECT_EQ(std::count(log.begin(), log.end(), " ! UNC  ERROR  in (765 - 1021)"), 4);
  std::string screen;
  for (int row = 3; row <= 24; ++row) screen += h.Row(row);
  EXPECT_THAT(screen, HasSubstr("x1<FAIL>x2<FAIL>x3<FAIL>x"));
  // Nothing claims a spare sector that the next power-on would not know of.
  EXPECT_FALSE(fs::exists(sim::StateFileOf(disk.path() / "tiny.img")));
  EXPECT_TRUE(s.drive().nv.reallocated.empty());
}

}  // namespace
}  // namespace vorn::test
