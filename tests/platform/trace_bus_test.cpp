// SPDX-License-Identifier: GPL-2.0-or-later
// The bus trace: one line per access, security parameter blocks masked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/bus_factory.h"
#include "platform/trace_bus.h"
#include "platform/virtual_machine.h"
#include "support/register_driver.h"

namespace vorn {
namespace {

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(TraceBus, WritesEveryAccessWithTimePortAndValue) {
  sim::testing::TempDir dir;
  VirtualClock clock;
  clock.AdvanceUs(500);
  {
    TraceBus bus(std::make_unique<FloatingBus>(), clock, (dir / "t.txt").string());
    bus.Out8(0x1F6, 0xA0);
    clock.AdvanceUs(15230);
    EXPECT_EQ(bus.In8(0x1F7), 0xFF);
    bus.Out16(0x1F0, 0x1234);
    EXPECT_EQ(bus.In16(0x170), 0xFFFF);
  }
  EXPECT_EQ(Lines(dir / "t.txt"),
            (std::vector<std::string>{"0 out8 01F6 A0", "15230 in8 01F7 FF",
                                      "15230 out16 01F0 1234", "15230 in16 0170 FFFF"}));
}

// On a floating bus BSY never clears, so the wait lasts its whole time; the trace passes the
// wait on and writes no line for it, nor for the status reads of the bus's own wait.
TEST(TraceBus, WaitWhileBusyOnAFloatingBusIsAPlainWaitAndLeavesNoLine) {
  sim::testing::TempDir dir;
  VirtualClock clock;
  {
    TraceBus bus(std::make_unique<FloatingBus>(), clock, (dir / "t.txt").string());
    bus.WaitWhileBusy(0x1F7, clock, 10'000);
  }
  EXPECT_EQ(clock.NowUs(), 10'000u);
  EXPECT_TRUE(Lines(dir / "t.txt").empty());
}

TEST(TraceBus, SecurityParameterBlockNeverReachesTheFile) {
  sim::testing::TempDir dir;
  VirtualClock clock;
  {
    TraceBus bus(std::make_unique<FloatingBus>(), clock, (dir / "t.txt").string());
    bus.Out8(0x9406, 0xA0);
    bus.Out8(0x9407, 0xF2);
    bus.Out8(0x1F7, 0x20);  // another channel's command leaves the block masked
    for (int i = 0; i < 256; ++i) bus.Out16(0x9400, 0x6F70);  // "po"
    bus.Out16(0x9400, 0x0BAD);                                // past the block: traced again
    bus.Out8(0x9407, 0x30);                                   // an ordinary write's data is traced
    bus.Out16(0x9400, 0x4142);
  }
  const auto lines = Lines(dir / "t.txt");
  ASSERT_EQ(lines.size(), 3u + 256 + 3);
  EXPECT_EQ(lines[1], "0 out8 9407 F2");
  for (size_t i = 3; i < 3 + 256; ++i) ASSERT_EQ(lines[i], "0 out16 9400 ****") << i;
  EXPECT_EQ(lines[259], "0 out16 9400 0BAD");
  EXPECT_EQ(lines[261], "0 out16 9400 4142");
}

TEST(TraceBus, FactoryWrapsTheBenchAndRefusesAnUnwritableTrace) {
  sim::testing::TempDir dir;
  std::ofstream(dir / "bench.toml") << sim::testing::OneDrive();
  Options o;
  o.bench = (dir / "bench.toml").string();
  o.trace = (dir / "trace.txt").string();
  VirtualClock clock;
  std::string error;
  auto bus = MakeBus(o, clock, error);
  ASSERT_TRUE(bus) << error;
  bus->Out8(0x1F6, 0xA0);
  EXPECT_EQ(bus->In8(0x1F7) & 0xFD, 0x50);
  bus.reset();
  EXPECT_EQ(Lines(dir / "trace.txt").size(), 2u);
  o.trace = (dir / "no-such-dir" / "t.txt").string();
  EXPECT_EQ(MakeBus(o, clock, error), nullptr);
  EXPECT_NE(error.find("trace"), std::string::npos);
}

// The trace never overwrites a file of the bench (its file, a drive's image, directly or
// through a link) or VORN's own vorn.cfg, and a FIFO, whose open would block before the screen
// is up, is refused too: the start fails with nothing changed. The factory hands back the files
// of the bench that commands must leave alone.
TEST(TraceBus, FactoryRefusesATraceOverAFileOfTheBenchOrAFifo) {
  sim::testing::TempDir dir;
  std::ofstream(dir / "bench.toml") << sim::testing::OneDrive();
  std::ofstream(dir / "d1.img") << "image";
  std::filesystem::create_symlink(dir / "d1.img", dir / "link.img");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  Options o;
  o.bench = (dir / "bench.toml").string();
  VirtualClock clock;
  std::string error;
  ReservedFiles reserved;
  ASSERT_TRUE(MakeBus(o, clock, error, &reserved)) << error;
  EXPECT_TRUE(reserved.Holds(dir / "link.img"));
  EXPECT_TRUE(reserved.Holds(dir / "bench.toml"));
  EXPECT_TRUE(reserved.Holds(dir / "d1.img.state"));
  EXPECT_FALSE(reserved.Holds(dir / "other.bin"));
  for (const char* name : {"bench.toml", "d1.img", "link.img", "fifo", "vorn.cfg"}) {
    const std::filesystem::path trace = name == std::string("vorn.cfg") ? name : dir / name;
    o.trace = trace.string();
    EXPECT_EQ(MakeBus(o, clock, error), nullptr) << name;
    EXPECT_NE(error.find("the trace file"), std::string::npos) << error;
  }
  EXPECT_EQ(test::ReadFile(dir / "d1.img"), "image");
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
}

// A start that fails after the bus was made (the terminal refused) makes no port access: the
// trace file is neither created nor emptied.
TEST(TraceBus, FileIsTouchedOnlyByTheFirstAccess) {
  sim::testing::TempDir dir;
  std::ofstream(dir / "old.txt") << "an older trace\n";
  VirtualClock clock;
  {
    TraceBus old(std::make_unique<FloatingBus>(), clock, (dir / "old.txt").string());
    TraceBus fresh(std::make_unique<FloatingBus>(), clock, (dir / "new.txt").string());
  }
  EXPECT_EQ(Lines(dir / "old.txt"), std::vector<std::string>{"an older trace"});
  EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
}

// Flush, called where VORN waits for the user, leaves every access so far in the file while
// the trace goes on; on a full disk it ends the trace there, told at once.
TEST(TraceBus, FlushMakesTheFileCurrentAndReportsAFullDisk) {
  sim::testing::TempDir dir;
  VirtualClock clock;
  TraceBus bus(std::make_unique<FloatingBus>(), clock, (dir / "t.txt").string());
  bus.Flush();  // before the first access: no file yet
  EXPECT_FALSE(std::filesystem::exists(dir / "t.txt"));
  bus.Out8(0x1F6, 0xA0);
  bus.In8(0x1F7);
  bus.Flush();
  EXPECT_EQ(Lines(dir / "t.txt"), (std::vector<std::string>{"0 out8 01F6 A0", "0 in8 01F7 FF"}));
  bus.In8(0x177);
  bus.Flush();
  EXPECT_EQ(Lines(dir / "t.txt").size(), 3u);

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TraceBus full(std::make_unique<FloatingBus>(), clock, "/dev/full");
  std::vector<std::string> told;
  full.SetFailureHandler([&](const std::string& why) { told.push_back(why); });
  full.In8(0x1F7);
  full.Flush();
  EXPECT_EQ(told, std::vector<std::string>{"No space left on device"});
  full.Close();
  EXPECT_EQ(told.size(), 1u);
}

// A file that stops taking lines ends the trace with one sentence, given to the handler when
// it happens and kept for the exit; the bus itself goes on working.
TEST(TraceBus, FullDiskEndsTheTraceAndSaysSoOnce) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  VirtualClock clock;
  TraceBus bus(std::make_unique<FloatingBus>(), clock, "/dev/full");
  std::vector<std::string> told;
  bus.SetFailureHandler([&](const std::string& why) { told.push_back(why); });
  for (int i = 0; i < 100'000 && told.empty(); ++i) EXPECT_EQ(bus.In8(0x1F7), 0xFF);
  bus.Close();
  const std::string why =
      "--trace /dev/full: cannot write the trace (No space left on device); it ends here.";
  EXPECT_EQ(told, std::vector<std::string>{"No space left on device"});
  EXPECT_EQ(bus.failure(), why);

  // Lines still buffered when the run ends fail only at the close: kept for the exit.
  TraceBus late(std::make_unique<FloatingBus>(), clock, "/dev/full");
  late.SetFailureHandler([&](const std::string& w) { told.push_back(w); });
  late.In8(0x1F7);
  late.Close();
  EXPECT_EQ(late.failure(), why);
  EXPECT_EQ(told.size(), 1u) << "the screen may be gone at the close";
}

}  // namespace
}  // namespace vorn
