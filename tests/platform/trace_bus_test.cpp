// The bus trace: one line per access, security parameter blocks masked.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/bus_factory.h"
#include "platform/trace_bus.h"
#include "platform/virtual_machine.h"
#include "sim/register_driver.h"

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
    ASSERT_TRUE(bus.ok());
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

}  // namespace
}  // namespace vorn
