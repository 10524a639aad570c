// SPDX-License-Identifier: GPL-2.0-or-later
// RX on the simulated bench: a drive offering a file's bytes under DRQ (rx_data).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/bench_scenario.h"
#include "support/files.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;

const std::string kRule(59, '-');

// A bench drive that offers `bytes` from power-on.
std::unique_ptr<BenchScenario> Offering(const std::string& bytes) {
  // The file must exist when the bench is read, in a folder of its own.
  static TempDir folder;
  static int n = 0;
  const auto file = folder.path() / ("rx" + std::to_string(n++) + ".bin");
  std::ofstream(file, std::ios::binary) << bytes;
  auto b = std::make_unique<BenchScenario>(
      DeviceOne("features = []\nrx_data = \"" + file.string() + "\"\n"));
  b->StartOn(1);
  return b;
}

// The echo of the first 59 bytes fills one row; the rest go on the next.
TEST(Rx, OneSectorIsEchoedStoredAndCountedInSectors) {
  std::string bytes(512, 'A');
  const std::string controls = "\x07\x08\x09\x0A\x0D";
  bytes.replace(0, 10, "CR LF:" + controls.substr(3) + "!" + "\x01");
  bytes.replace(59, controls.size(), controls);
  auto b = Offering(bytes);
  b->h.Command("rx");
  const std::string rows = b->RowsFrom("Receiving");
  EXPECT_THAT(rows, HasSubstr("Receiving from port 1x0...\nfile : vorn_rx.buf\n" + kRule +
                              "\nCR LF:..!☺" + std::string(49, 'A') + "\n.....AAAA"));
  EXPECT_THAT(rows, HasSubstr("A\n" + kRule + "\n512 bytes.\n1 sectors.\nDone.\nVORN>\n"));
  EXPECT_EQ(ReadFile(b->File("vorn_rx.buf")), bytes);  // controls stored as they came
  EXPECT_EQ(b->h.Attr(2, 7), 0x07);  // the echo in light grey, below the rule on row 6
  EXPECT_EQ(b->Colours("---"), std::string(59, 'F'));
  EXPECT_EQ(b->Colours("512 bytes."), std::string(10, '7'));
}

TEST(Rx, ByteCountsThatAreNoWholeSectorHaveNoSectorsLine) {
  auto b = Offering(std::string(600, 'x'));
  b->h.Command("rx");
  EXPECT_THAT(b->RowsFrom(kRule), HasSubstr("\n600 bytes.\nDone.\nVORN>\n"));
  EXPECT_EQ(ReadFile(b->File("vorn_rx.buf")).size(), 600u);
}

TEST(Rx, NoDrqReadsNothingAndAppendsToWhatTheFileHolds) {
  BenchScenario b(DeviceOne("features = []\n"));
  b.StartOn(1);
  {
    std::ofstream old(b.File("vorn_rx.buf"), std::ios::binary);
    old << "earlier";
  }
  b.h.Command("rx");
  // The first rule fills its row, so the line break before the second leaves one empty.
  EXPECT_EQ(b.RowsFrom("Receiving"), "Receiving from port 1x0...\nfile : vorn_rx.buf\n" + kRule +
                                         "\n\n" + kRule + "\n0 bytes.\n0 sectors.\nDone.\nVORN>\n");
  EXPECT_EQ(ReadFile(b.File("vorn_rx.buf")), "earlier");

  auto offering = Offering("new!");
  std::ofstream(offering->File("vorn_rx.buf"), std::ios::binary) << "earlier";
  offering->h.Command("rx");
  offering->h.Command("rx");  // the drive has nothing left: nothing more is stored
  EXPECT_EQ(ReadFile(offering->File("vorn_rx.buf")), "earliernew!");
}

TEST(Rx, AFileThatCannotBeOpenedIsSaidAndNothingRead) {
  auto b = Offering("data");
  std::filesystem::create_directory(b->File("vorn_rx.buf"));
  b->h.Command("rx");
  EXPECT_THAT(b->RowsFrom("Receiving"), HasSubstr(kRule + "\nERROR: Can't write!\nDone.\nVORN>\n"));
  EXPECT_TRUE(b->drive().drq) << "the data is still waiting";
}

// The file system takes 100 bytes and then no more (a file size limit stands for a full
// disk): the capture ends there and says so.
TEST(Rx, AWriteThatFailsEndsTheCapture) {
  auto b = Offering(std::string(1024, 'z'));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  b->h.Command("rx");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_THAT(b->RowsFrom("Receiving"),
              HasSubstr("\nERROR: Can't write!\n" + kRule + "\n100 bytes.\nDone.\nVORN>\n"));
  EXPECT_EQ(ReadFile(b->File("vorn_rx.buf")), std::string(100, 'z'));
}

}  // namespace
}  // namespace vorn::test
