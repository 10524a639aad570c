// The sector tools on a simulated bench of the test's own, through the shell harness: the
// command is typed at the prompt and its answers follow once its identification is over
// (identification's polls take any key they find). Every port access is recorded; media and
// state files live in the harness's folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual_machine.h"
#include "sim/sim_bus.h"
#include "support/shell_harness.h"

namespace vorn::test {

// Passes every access on to the bench and calls `on_command` with each command register
// write to the primary channel, after it.
class BenchBus : public PortBus {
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

// One sector command as the trace shows it: the registers last written before the command.
// A register written twice for one command (a 48-bit one) keeps the first value as its
// high-order byte.
struct IssuedCommand {
  uint8_t command = 0, count = 0, sector = 0, cyl_low = 0, cyl_high = 0, head = 0;
  int control = -1;  // -1: not written since the previous command
  uint8_t count_hob = 0, sector_hob = 0, cyl_low_hob = 0, cyl_high_hob = 0;
  friend bool operator==(const IssuedCommand&, const IssuedCommand&) = default;
};

class ToolBench {
 public:
  // A bench of one drive as device 1, given as the keys of its [[drive]] table (device and
  // media are added) and any defect tables after them.
  explicit ToolBench(std::string_view drive_keys, std::string_view tail = {});

  // Types `command` at the prompt and `answers` (keys as UTF-8, "\r" for Enter) once
  // identification is over, then runs until the prompt is back.
  void Run(std::string_view command, std::string_view answers);
  // Keys due `after_us` after the answers of the next Run (Esc in the middle of a run).
  void KeyLater(uint8_t key, uint64_t after_us) { late_keys_.push_back({key, after_us}); }

  // The command area's rows from the last one that starts with `first` (the question line of
  // a tool, say) to the last row that is not empty, each with "\n".
  std::string RowsFrom(std::string_view first) const;
  // The text colour of each character of the last row that starts with `first`, as hex
  // digits ("77FF": two light grey characters, then two white ones).
  std::string Colours(std::string_view first) const;
  // The sector commands issued with `opcode` since the start of the last Run.
  std::vector<IssuedCommand> Issued(uint8_t opcode) const;

  sim::SimDrive& drive() { return *sim_->Drive(1); }
  // Media access straight through the drive model.
  std::vector<uint8_t> ReadMedia(uint64_t lba, uint32_t count);
  void WriteMedia(uint64_t lba, const std::vector<uint8_t>& bytes);
  // Sector `lba` filled with a pattern that names it, never zero.
  static std::vector<uint8_t> Pattern(uint64_t lba, uint32_t count);
  void FillWithPattern(uint64_t lba, uint32_t count) { WriteMedia(lba, Pattern(lba, count)); }
  std::filesystem::path File(std::string_view name) const { return h.v.File(name); }

  BenchBus forward;
  RecordingBus trace{&forward};
  ShellHarness h{&trace};

 private:
  std::unique_ptr<sim::SimBus> sim_;
  std::vector<std::pair<uint8_t, uint64_t>> late_keys_;
};

// Bytes as a file holds them.
std::string Bytes(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Bytes(std::string_view text);

}  // namespace vorn::test
