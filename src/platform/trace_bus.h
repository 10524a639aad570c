// SPDX-License-Identifier: GPL-2.0-or-later
// A bus decorator that writes one line per port access:
//   <us since start> <in8|in16|out8|out16> <port, 4 hex digits> <value, 2 or 4 hex digits>
// The data words of a security command's parameter block are written as ****, so no
// password reaches the file. The file is opened (and emptied) only at the first access, so a
// start that fails before it leaves the file as it was; a file that cannot be written ends
// the trace with one sentence, handed to the failure handler and kept for the exit.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "device/machine.h"

namespace vorn {

class TraceBus : public PortBus {
 public:
  TraceBus(std::unique_ptr<PortBus> inner, Clock& clock, std::string file);
  ~TraceBus() override;
  TraceBus(const TraceBus&) = delete;
  TraceBus& operator=(const TraceBus&) = delete;

  // Whether `file` could be created or written, found without changing anything.
  static bool CanWrite(const std::string& file, std::string& error);
  // Called once, with the reason, when the trace stops because its file cannot be written.
  void SetFailureHandler(std::function<void(const std::string& reason)> handler) {
    on_failure_ = std::move(handler);
  }
  // Writes out what is buffered, so that the file is current while VORN waits for the user;
  // the trace is not flushed per access. A failure ends the trace as a failed write does.
  void Flush();
  // Writes out what is buffered and closes the file; a failure shows in failure().
  void Close();
  // Why the trace is incomplete; empty while it is whole.
  const std::string& failure() const { return failure_; }

  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) override {
    inner_->WaitWhileBusy(status_port, clock, us);
  }

 private:
  void Line(const char* kind, uint16_t port, unsigned value, int digits);
  void MaskedLine(const char* kind, uint16_t port, const char* stars);
  bool Open();
  void Fail(int error);
  void Watch(uint16_t port, uint8_t value);
  bool Masked(uint16_t port);

  std::unique_ptr<PortBus> inner_;
  Clock& clock_;
  uint64_t start_us_;
  std::string file_;
  std::FILE* out_ = nullptr;
  std::string failure_;
  std::function<void(const std::string& reason)> on_failure_;
  std::array<uint16_t, 5> secret_words_{};  // per channel: parameter-block words still due
};

}  // namespace vorn
