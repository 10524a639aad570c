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
  // Polls that come closer together than this, finding nothing, are a caller spinning on
  // the keyboard (the idle prompt): such a poll sleeps up to kIdleSleepUs for a key, and a
  // key ends the sleep at once. Each wake-up costs about 10-15 us of kernel time on a
  // virtual machine, so 1 ms sleeps alone would cost 1% of a core; 2.5 ms keeps the idle
  // prompt well under that and the lights still refresh about 400 times a second.
  static constexpr uint64_t kSpinGapUs = 200;
  static constexpr uint64_t kIdleSleepUs = 2500;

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
  bool hung_up_ = false;
  int hangup_step_ = 0;
};

}  // namespace vorn
