// The device layer's harness (tests/device/, and device operations in a command's folder): a
// Vorn on a virtual machine with every port access recorded.
//
//   BenchScenario s(R"([[drive]] ...)");  // the simulated bench from TOML (or the default one)
//   s.h.Command("id");                   // through the shell, or call the operation on s.h.v
//   s.trace.Writes();                    // every access, in order
//   s.sim->Drive(1)->FailTransfer(3, ata::kErrorUnc);  // the third sector from now fails
//   s.script.Answer(ata::kIdentifyDevice,  // what no bench drive does: IDENTIFY refused
//                   {.status = {{0, 0x51}}, .error = ata::kErrorAbrt});
//
//   VirtualVorn t;                       // no bench: a Vorn on the scripted bus alone
//   t.script.Show({.status = {{0, 0x80}, {50'000, 0x50}}});  // BSY for 50 ms
//
// The chain is always recorder -> scripted bus -> inner bus, so a script can stand in front of
// the bench for one case and step aside for the rest.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/virtual_machine.h"
#include "sim/sim_bus.h"
#include "support/console_harness.h"
#include "support/files.h"
#include "support/scripted_bus.h"
#include "support/shell_harness.h"
#include "vorn.h"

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

// A Vorn with no shell: scripted keys, a temporary folder, and the scripted bus in front of
// `inner` (floating when none).
struct VirtualVorn : ScreenAndKeys {
  explicit VirtualVorn(PortBus* inner = nullptr) : script(clock, inner) {}

  TempDir dir;
  ScriptedBus script;
  RecordingBus bus{&script};
  Machine machine{bus, clock, keys, speaker, console};
  Vorn v{machine, dir.path()};
};

// A shell on the simulated bench (the built-in one, or a bench given as TOML). Media and state
// files go to the harness's temporary folder.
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
  // Media and state files go to `media_dir`, the harness's folder when none is given; a
  // second scenario on the same folder is the next start of VORN, a power-on of every drive.
  explicit BenchScenario(std::string_view bench_toml = {},
                         const std::filesystem::path& media_dir = {});

  // Selects device n as start-up would from #DEVICE=n, then clears the trace.
  void StartOn(int device);
  // The command area rows 3..last, trailing blanks removed, one "\n" after each row.
  std::string Rows(int first, int last) const;

  ForwardingBus forward;
  RecordingBus trace{&forward};
  ShellHarness h{&trace};
  ScriptedBus script{h.clock};
  std::unique_ptr<sim::SimBus> sim;
};

}  // namespace vorn::test
