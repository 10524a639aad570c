// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_keyboard.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "console/key_codes.h"
#include "console/text_console.h"
#include "platform/terminal.h"

namespace vorn {

void TerminalKeyboard::Pump(int64_t timeout_us) {
  if (PendingTermination() != 0) hung_up_ = true;
  if (hung_up_) return;
  pollfd p{fd_, POLLIN, 0};
  timespec ts{static_cast<time_t>(timeout_us / 1'000'000),
              static_cast<long>(timeout_us % 1'000'000 * 1000)};
  const int ready = ppoll(&p, 1, timeout_us < 0 ? nullptr : &ts, nullptr);
  if (ready > 0) {
    uint8_t buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    const uint64_t now = MonotonicUs();
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], now);
      // Typed keys may be a password: none stays behind in this buffer.
      explicit_bzero(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      hung_up_ = true;  // the terminal went away
    }
  }
  last_look_us_ = MonotonicUs();
  if (decoder_.Incomplete()) decoder_.Expire(last_look_us_);
}

uint8_t TerminalKeyboard::TakeDecodedKey() {
  uint8_t key = decoder_.TakeKey();
  if (key == kKeyCtrlC && !after_extended_ && !ctrl_c_as_itself_) key = kKeyEsc;
  after_extended_ = !after_extended_ && key == 0;
  return key;
}

bool TerminalKeyboard::KeyWaiting() {
  // A scan polls once a block: one look at the clock serves the flush and the key look.
  const uint64_t now = MonotonicUs();
  terminal_.Flush(console_, FlushKind::kPeriodic, now);
  if (decoder_.HasKey()) return true;
  if (hung_up_) return hangup_.Waiting();
  if (now - last_look_us_ >= kLookIntervalUs || decoder_.Incomplete()) Pump(0);
  return decoder_.HasKey() || hung_up_;
}

void TerminalKeyboard::RestUntilKey() {
  UserWaits();
  terminal_.Flush(console_, FlushKind::kUserWait);
  if (decoder_.HasKey() || hung_up_) return;
  uint64_t sleep = kIdleSleepUs;
  // Cells held back by the flush limit must not wait out a whole rest as well.
  if (console_.AnyDirty()) sleep = std::min(sleep, terminal_.UsUntilFlushAllowed());
  Pump(static_cast<int64_t>(sleep));
}

uint8_t TerminalKeyboard::ReadKey() {
  if (!decoder_.HasKey()) UserWaits();
  for (;;) {
    if (decoder_.HasKey()) return TakeDecodedKey();
    if (hung_up_) return hangup_.Next();
    terminal_.Flush(console_, true);
    // An open escape sequence is ended after the escape delay; otherwise wake now and then
    // to follow a resize.
    const uint64_t now = MonotonicUs();
    const int64_t timeout =
        decoder_.Incomplete()
            ? static_cast<int64_t>(decoder_.DeadlineUs() > now ? decoder_.DeadlineUs() - now : 0)
            : 100'000;
    Pump(timeout);
  }
}

}  // namespace vorn
