// A shell on the simulated bench (the built-in one, or a bench given as TOML) with every port
// access recorded. Media and state files go to the harness's temporary folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/virtual_machine.h"
#include "sim/sim_bus.h"
#include "support/shell_harness.h"

namespace vorn::test {

// Passes every access on to a bus chosen after construction.
class ForwardingBus : public PortBus {
 public:
  PortBus* target = nullptr;
  uint8_t In8(uint16_t port) override { return target->In8(port); }
  uint16_t In16(uint16_t port) override { return target->In16(port); }
  void Out8(uint16_t port, uint8_t value) override { target->Out8(port, value); }
  void Out16(uint16_t port, uint16_t value) override { target->Out16(port, value); }
  void WaitWhileBusy(uint16_t port, Clock& clock, uint32_t us) override {
    target->WaitWhileBusy(port, clock, us);
  }
};

// One small LBA drive as device 1 (2016 sectors: a whole scan is eight blocks), for tests
// that need a drive but not the default bench's size; append defects to it as TOML.
inline constexpr std::string_view kTinyBench = R"([[drive]]
device = 1
model = "VORN TINY"
cylinders = 2
heads = 16
sectors = 63
capacity = 2016
media = "tiny.img"
)";

class BenchScenario {
 public:
  // An empty text takes the built-in default bench.
  explicit BenchScenario(std::string_view bench_toml = {});

  // Selects device n as start-up would from #DEVICE=n, then clears the trace.
  void StartOn(int device);
  // The command area rows 3..last, trailing blanks removed, one "\n" after each row.
  std::string Rows(int first, int last) const;

  ForwardingBus forward;
  RecordingBus trace{&forward};
  ShellHarness h{&trace};
  std::unique_ptr<sim::SimBus> sim;
};

}  // namespace vorn::test
