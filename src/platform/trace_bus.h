// A bus decorator that writes one line per port access:
//   <us since start> <in8|in16|out8|out16> <port, 4 hex digits> <value, 2 or 4 hex digits>
// The data words of a security command's parameter block are written as ****, so no
// password reaches the file.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "device/machine.h"

namespace vorn {

class TraceBus : public PortBus {
 public:
  // Opens `file` for writing; `ok()` tells whether that worked.
  TraceBus(std::unique_ptr<PortBus> inner, Clock& clock, const std::string& file);
  ~TraceBus() override;
  TraceBus(const TraceBus&) = delete;
  TraceBus& operator=(const TraceBus&) = delete;
  bool ok() const { return out_ != nullptr; }

  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) override {
    inner_->WaitWhileBusy(status_port, clock, us);
  }

 private:
  void Line(const char* kind, uint16_t port, unsigned value, int digits);
  void Watch(uint16_t port, uint8_t value);
  bool Masked(uint16_t port);

  std::unique_ptr<PortBus> inner_;
  Clock& clock_;
  uint64_t start_us_;
  std::FILE* out_ = nullptr;
  std::array<uint16_t, 5> secret_words_{};  // per channel: parameter-block words still due
};

}  // namespace vorn
