// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard of a headless run: nobody types, but a stop signal (SIGINT, SIGTERM) reads as
// Esc, which VORN's loops and waits already answer by finishing the operation in hand and
// breaking off. Every poll also gives the run a moment to tell its progress.
#pragma once

#include <csignal>
#include <functional>

#include "console/machine_parts.h"

namespace vorn {

class StopKeys : public Keyboard {
 public:
  // `stop` holds the number of the signal that asked the run to stop, 0 while none did.
  explicit StopKeys(const volatile std::sig_atomic_t& stop) : stop_(stop) {}
  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  void SetPollHook(std::function<void()> hook) { hook_ = std::move(hook); }
  int StopSignal() const { return stop_; }

 private:
  const volatile std::sig_atomic_t& stop_;
  std::function<void()> hook_;
};

}  // namespace vorn
