// The keyboard of a real terminal: bytes from a file descriptor through the key decoder.
#pragma once

#include <cstdint>

#include "device/machine.h"
#include "platform/key_decoder.h"

namespace vorn {

class Terminal;
class TextConsole;

class TerminalKeyboard : public Keyboard {
 public:
  // A caller that polls again and again with almost nothing in between (the idle prompt, a
  // loop that refreshes the lights until a key is pending) is waiting for a key: after
  // kSpinPolls such empty polls, each within kSpinGapUs of the one before, a poll sleeps up
  // to kIdleSleepUs, and a key ends the sleep at once. Work between polls (a sector moved,
  // a block verified) takes longer than the gap, so loops that poll for Esc between sectors
  // never sleep. Each wake-up costs 10-15 us of kernel time on a virtual machine, so 1 ms
  // sleeps alone would cost 1% of a core or more; with 3 ms the idle prompt stays under that
  // and the lights still refresh over 300 times a second.
  static constexpr uint64_t kSpinGapUs = 50;
  static constexpr int kSpinPolls = 8;
  static constexpr uint64_t kIdleSleepUs = 3000;

  TerminalKeyboard(int fd, Terminal& terminal, TextConsole& console)
      : fd_(fd), terminal_(terminal), console_(console) {}

  bool KeyWaiting() override;
  uint8_t ReadKey() override;  // flushes the screen, then blocks

 private:
  void Pump(int64_t timeout_us);  // waits up to timeout_us for bytes, then decodes them
  uint8_t NextHangupKey();

  int fd_;
  Terminal& terminal_;
  TextConsole& console_;
  KeyDecoder decoder_;
  uint64_t last_empty_poll_us_ = 0;
  int empty_polls_ = 0;  // consecutive, each close to the one before
  bool hung_up_ = false;
  int hangup_step_ = 0;
  bool hangup_pause_ = false;  // a whole cycle handed out: KeyWaiting says no once
};

}  // namespace vorn
