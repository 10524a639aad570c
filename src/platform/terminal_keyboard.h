// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard of a real terminal: bytes from a file descriptor through the key decoder.
#pragma once

#include <cstdint>
#include <functional>

#include "console/hangup_keys.h"
#include "device/machine.h"
#include "platform/key_decoder.h"

namespace vorn {

class Terminal;
class TextConsole;

class TerminalKeyboard : public Keyboard {
 public:
  // Each wake-up costs 10-15 us of kernel time on a virtual machine, so 1 ms rests alone would
  // cost 1% of a core or more; with 3 ms the idle prompt stays under that and the lights still
  // refresh over 300 times a second.
  static constexpr uint64_t kIdleSleepUs = 3000;
  // Keys come at a human pace: a loop that polls between drive operations looks at the
  // terminal at most once in this time (in practice once a tick of the coarse clock).
  static constexpr uint64_t kLookIntervalUs = 1000;

  TerminalKeyboard(int fd, Terminal& terminal, TextConsole& console)
      : fd_(fd), terminal_(terminal), console_(console) {}

  bool KeyWaiting() override;    // one look at the terminal, never a sleep
  uint8_t ReadKey() override;    // flushes the screen, then blocks
  void RestUntilKey() override;  // up to kIdleSleepUs; a key ends it at once
  void TakeCtrlCAsItself(bool as_itself) override { ctrl_c_as_itself_ = as_itself; }
  bool InputEnded() const override { return hung_up_; }
  // Run whenever VORN waits for the user: at a blocking read and at each rest (the prompt,
  // a line being typed, a menu); what is buffered elsewhere is written out there.
  void SetUserWaitHook(std::function<void()> hook) { user_wait_hook_ = std::move(hook); }

 private:
  void Pump(int64_t timeout_us);  // waits up to timeout_us for bytes, then decodes them
  void UserWaits() {
    if (user_wait_hook_) user_wait_hook_();
  }
  uint8_t TakeDecodedKey();

  int fd_;
  Terminal& terminal_;
  TextConsole& console_;
  KeyDecoder decoder_;
  uint64_t last_look_us_ = 0;
  bool hung_up_ = false;
  HangupKeys hangup_;
  std::function<void()> user_wait_hook_;
  bool ctrl_c_as_itself_ = false;
  bool after_extended_ = false;  // the next key is a scan code, never Ctrl-C
};

}  // namespace vorn
