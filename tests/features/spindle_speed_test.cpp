// SPDX-License-Identifier: GPL-2.0-or-later
// RPM: index pulses counted from the status register over five seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "features/feature_scenario.h"

namespace vorn::test {
namespace {

// Status reads that take 20 us each, as on a slow bus: the measuring loop then makes a
// quarter of a million passes in its five seconds instead of fifty million, and a pulse still
// lasts over ten of them.
class SlowStatusBus : public ForwardingBus {
 public:
  explicit SlowStatusBus(VirtualClock& clock) : clock_(clock) {}
  uint8_t In8(uint16_t port) override {
    if (port == 0x1F7) clock_.AdvanceUs(20);
    return ForwardingBus::In8(port);
  }

 private:
  VirtualClock& clock_;
};

struct RpmScenario {
  explicit RpmScenario(int rpm)
      : s("[[drive]]\ndevice = 1\ncylinders = 1000\nheads = 16\nsectors = 63\n"
          "capacity = 1008000\nmedia = \"d1.img\"\nrpm = " +
          std::to_string(rpm)) {
    slow.target = s.forward.target;
    s.forward.target = &slow;
    s.StartOn(1);
  }
  std::string Result() {
    s.h.Command("rpm");
    return s.h.Row(s.h.CursorY() - 1);
  }
  BenchScenario s;
  SlowStatusBus slow{s.h.clock};
};

TEST(Rpm, CountsIndexPulsesOverFiveSeconds) {
  RpmScenario at7200(7200);
  EXPECT_THAT(at7200.Result(), ::testing::AnyOf("RPM = 7200", "RPM = 7212"));
  RpmScenario at5400(5400);  // 450 pulses, plus one, times 12
  EXPECT_EQ(at5400.Result(), "RPM = 5412");
  EXPECT_EQ(at5400.s.h.Row(at5400.s.h.CursorY() - 2), "wait...");
  EXPECT_EQ(at5400.s.h.Row(at5400.s.h.CursorY()), "VORN>");
}

// A drive at rest shows no index pulse; a status with ERR beside IDX never counts.
TEST(Rpm, WithoutACleanPulseItCannotTell) {
  RpmScenario stopped(7200);
  stopped.s.h.Command("stop");
  EXPECT_EQ(stopped.Result(), "Can't determine RPM.");

  RpmScenario failed(7200);
  failed.s.trace.Out8(0x1F6, 0xE0);
  failed.s.trace.Out8(0x1F7, 0xFF);  // an unknown command: aborted, ERR stays up
  failed.s.h.clock.AdvanceUs(1000);
  EXPECT_EQ(failed.s.trace.In8(0x1F7) & 0x01, 0x01);
  EXPECT_EQ(failed.Result(), "Can't determine RPM.");
}

}  // namespace
}  // namespace vorn::test
