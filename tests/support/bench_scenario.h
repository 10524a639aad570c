// SPDX-License-Identifier: GPL-2.0-or-later
// The one bench fixture of the command tests (tests/tools/, tests/scan/, tests/features/ ...):
// a simulated bench from TOML text, every port access recorded, and a shell on it.
//
//   BenchScenario s(DeviceOne("capacity = 4000\n"));  // or any bench text; empty: the default
//   s.StartOn(1);                                     // start-up on device 1, trace cleared
//   s.Run("erase", "y0\r599\r\r");                     // the command, then its answers
//   EXPECT_EQ(s.RowsFrom("Start :"), "Start : 0\n...");
//   EXPECT_THAT(s.Commands(), Contains(ata::kWriteSectors));
//
// The chain is recorder -> forwarding bus -> scripted bus -> bench: a test may put a bus of its
// own behind `forward`, or let `script` stand in front of the bench for one command. Media and
// state files go to the harness's folder (or the one given).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/virtual_machine.h"
#include "sim/sim_bus.h"
#include "support/scripted_bus.h"
#include "support/shell_harness.h"

namespace vorn::sim {
struct BenchDescription;
}

namespace vorn::test {

// Passes every access on to a bus chosen after construction, and calls `on_command` with each
// command register write to the primary channel, after it.
class ForwardingBus : public PortBus {
 public:
  PortBus* target = nullptr;
  std::function<void(uint8_t)> on_command;
  uint8_t In8(uint16_t port) override { return target->In8(port); }
  uint16_t In16(uint16_t port) override { return target->In16(port); }
  void Out8(uint16_t port, uint8_t value) override;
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

// A bench of one drive as device 1 with the simulator's defaults but for `drive_keys` (keys
// of its [[drive]] table); `tail` adds tables after it, such as its defects.
std::string DeviceOne(std::string_view drive_keys, std::string_view tail = {});

// One sector command as the trace shows it: the registers last written before the command.
// A register written twice for one command (a 48-bit one) keeps the first value as its
// high-order byte.
struct IssuedCommand {
  uint8_t command = 0, count = 0, sector = 0, cyl_low = 0, cyl_high = 0, head = 0;
  int control = -1;  // -1: not written since the previous command
  uint8_t count_hob = 0, sector_hob = 0, cyl_low_hob = 0, cyl_high_hob = 0;
  friend bool operator==(const IssuedCommand&, const IssuedCommand&) = default;
};

class BenchScenario {
 public:
  // Changes to the parsed bench that its text cannot say (an error bit no key names).
  using Adjust = std::function<void(sim::BenchDescription&)>;

  // An empty text takes the built-in default bench.
  // Media and state files go to `media_dir`, the harness's folder when none is given; a
  // second scenario on the same folder is the next start of VORN, a power-on of every drive.
  explicit BenchScenario(std::string_view bench_toml = {},
                         const std::filesystem::path& media_dir = {}, const Adjust& adjust = {});
  // Another bench behind the same shell: the old drives are switched off, the new ones on.
  void Load(std::string_view bench_toml, const std::filesystem::path& media_dir = {},
            const Adjust& adjust = {});

  // Selects device n as start-up would from #DEVICE=n, then clears the trace.
  void StartOn(int device);
  // Types `command` and Enter at the prompt, and `answers` (keys as UTF-8, "\r" for Enter)
  // once the identification before a command's questions is over (its polls take any key
  // they find), then runs until the prompt is back with every key taken.
  void Run(std::string_view command, std::string_view answers,
           uint64_t answers_after_us = kAfterIdentifyUs);
  static constexpr uint64_t kAfterIdentifyUs = 5'000'000;
  // A key due `after_us` after the answers of the next Run (Esc in the middle of a run).
  void KeyLater(uint8_t key, uint64_t after_us) { late_keys_.push_back({key, after_us}); }

  // Rows of the screen as text (UTF-8, trailing blanks removed), one "\n" after each:
  // rows first..last,
  std::string Rows(int first, int last) const;
  // from the last row that starts with `first` (a tool's question line, say) to the last row
  // that is not empty,
  std::string RowsFrom(std::string_view first) const;
  // the last `n` up to and including the prompt the command ended with.
  std::string LastRows(int n) const;
  // The text colour of each character of the last row that starts with `first`, as hex
  // digits ("77FF": two light grey characters, then two white ones).
  std::string Colours(std::string_view first) const;

  // The values written to the command register at `port` (the primary channel's by default)
  // since the trace was last cleared, in order.
  std::vector<uint8_t> Commands(uint16_t port = 0x1F7) const;
  // The primary channel's sector commands issued with `opcode` since the start of the last Run.
  std::vector<IssuedCommand> Issued(uint8_t opcode) const;

  sim::SimDrive& drive(int device = 1) { return *sim->Drive(device); }
  // Media of device 1 straight through the drive model, 512 bytes a sector.
  std::vector<uint8_t> ReadMedia(uint64_t lba, uint32_t count);
  void WriteMedia(uint64_t lba, const std::vector<uint8_t>& bytes);
  void FillWithPattern(uint64_t lba, uint32_t count);
  std::filesystem::path File(std::string_view name) const { return h.v.File(name); }

  ForwardingBus forward;
  RecordingBus trace{&forward};
  ShellHarness h{&trace};
  ScriptedBus script{h.clock};
  std::unique_ptr<sim::SimBus> sim;

 private:
  size_t run_start_ = 0;  // the trace's length when the last Run began
  std::vector<std::pair<uint8_t, uint64_t>> late_keys_;
};

// Sectors `lba` on filled with a pattern that names each, never zero.
std::vector<uint8_t> Pattern(uint64_t lba, uint32_t count);
// Bytes as a file holds them.
std::string Bytes(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Bytes(std::string_view text);

}  // namespace vorn::test
