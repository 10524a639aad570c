// SPDX-License-Identifier: GPL-2.0-or-later
// The keys a keyboard hands out once its terminal has gone. No key can come, yet nothing may
// wait forever: Esc breaks what is running, Enter ends a line being read, and Alt-X ends the
// shell. After each whole cycle the keyboard is empty for one poll, so that a loop dropping
// the keys waiting comes to an end.
#pragma once

#include <cstdint>
#include <utility>

namespace vorn {

class HangupKeys {
 public:
  uint8_t Next() {
    static constexpr uint8_t kCycle[] = {27, 13, 0, 0x2D};
    const uint8_t key = kCycle[step_];
    step_ = (step_ + 1) % 4;
    pause_ = step_ == 0;
    return key;
  }
  // KeyWaiting's answer: no once after each whole cycle, else yes.
  bool Waiting() { return !std::exchange(pause_, false); }

 private:
  int step_ = 0;
  bool pause_ = false;  // a whole cycle handed out
};

}  // namespace vorn
