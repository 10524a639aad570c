// A small scripted ATA channel for protocol and scenario tests of the device code: one command
// block with an optional master and slave that answer IDENTIFY DEVICE, INITIALIZE DEVICE
// PARAMETERS, RECALIBRATE, STANDBY IMMEDIATE, READ NATIVE MAX ADDRESS and soft reset, each busy
// for a set time of virtual time. Every other port reads as a floating bus.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "device/machine.h"
#include "platform/virtual_machine.h"

namespace vorn::test {

struct FakeDevice {
  std::array<uint16_t, 256> identify{};
  uint32_t native_max = 0;  // last LBA READ NATIVE MAX ADDRESS reports
  bool abort_native_max = false;
  bool abort_identify = false;   // IDENTIFY ends with ERR and ABRT, no data
  bool stuck_busy = false;       // BSY never clears
  std::vector<uint8_t> refused;  // opcodes ended with ERR and ABRT
  uint64_t command_us = 2'000;   // how long each command keeps BSY set
  uint64_t reset_us = 30'000;    // BSY after the soft reset is released
  std::vector<uint8_t> commands;
};

class FakeChannelBus : public PortBus {
 public:
  FakeChannelBus(VirtualClock& clock, uint16_t base = 0x1F0, uint16_t control = 0x3F6)
      : clock_(clock), base_(base), control_(control) {}

  std::optional<FakeDevice> device[2];  // master, slave
  uint8_t floating = 0xFF;              // what ports without a device read

  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t, uint16_t) override {}

 private:
  struct Latch {
    uint8_t error = 0x01, count = 1, sector = 1, cyl_low = 0, cyl_high = 0, head = 0;
  };
  FakeDevice* Selected() {
    return device[(regs_.head >> 4) & 1] ? &*device[(regs_.head >> 4) & 1] : nullptr;
  }
  bool Busy(const FakeDevice& d) const;
  uint8_t Status();
  void Execute(FakeDevice& d, uint8_t command);

  VirtualClock& clock_;
  uint16_t base_, control_;
  Latch regs_;
  uint64_t busy_until_us_ = 0;
  bool in_reset_ = false;
  bool err_ = false;
  std::vector<uint16_t> data_;
  size_t data_pos_ = 0;
};

// IDENTIFY words for a drive of the given make-up; the text fields are blank-padded.
struct IdentifyDescription {
  std::string_view model = "FAKE DRIVE", serial = "FK-0001", firmware = "1.0";
  uint16_t cylinders = 16383, heads = 16, sectors = 63;
  uint32_t capacity = 0;
  uint16_t w49 = 0, w53 = 0, w63 = 0, w82 = 0, w83 = 0, w84 = 0, w85 = 0, w87 = 0, w88 = 0, w94 = 0,
           w128 = 0;
};
std::array<uint16_t, 256> MakeIdentify(const IdentifyDescription& desc);
void PutIdentifyText(std::array<uint16_t, 256>& words, size_t first, size_t count,
                     std::string_view text);

}  // namespace vorn::test
