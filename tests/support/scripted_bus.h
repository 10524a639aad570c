// A device that shows a scripted status register over virtual time, for the waits and lights.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "device/machine.h"
#include "platform/virtual_machine.h"

namespace vorn::test {

class StatusScriptBus : public PortBus {
 public:
  // status[i].second is shown from virtual time status[i].first (µs) on; the first entry from 0.
  StatusScriptBus(VirtualClock& clock, std::vector<std::pair<uint64_t, uint8_t>> status,
                  uint8_t error = 0x00)
      : clock_(clock), status_(std::move(status)), error_(error) {}

  uint8_t In8(uint16_t port) override {
    if (port == 0x1F7) {
      ++status_reads;
      uint8_t value = 0xFF;
      for (const auto& [from, s] : status_)
        if (clock_.NowUs() >= from) value = s;
      return value;
    }
    if (port == 0x1F1) return error_;
    return 0xFF;
  }
  uint16_t In16(uint16_t) override { return 0xFFFF; }
  void Out8(uint16_t, uint8_t) override {}
  void Out16(uint16_t, uint16_t) override {}

  int status_reads = 0;

 private:
  VirtualClock& clock_;
  std::vector<std::pair<uint64_t, uint8_t>> status_;
  uint8_t error_;
};

}  // namespace vorn::test
