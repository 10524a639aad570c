// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/virtual_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vorn {

// Runs time and typed keys from a script and logs port accesses, so a test repeats exactly. The
// keyboard shares the clock: a blocking read or a rest moves it forward, while a poll only looks
// at it. The recording bus forwards each access to its inner bus and then logs it.
VirtualClock::VirtualClock(TimeOfDay start, Date date)
    : start_of_day_us_((uint64_t{start.hour} * 3600 + uint64_t{start.minute} * 60 + start.second) *
                           1'000'000 +
                       uint64_t{start.hundredths} * 10'000),
      date_(date) {}

TimeOfDay VirtualClock::Time() {
  // Wraps at midnight: a start at 23:59:59.50 plus 0.75 s reads 00:00:00.25.
  const uint64_t us = (start_of_day_us_ + NowUs()) % (86'400ull * 1'000'000);
  const uint64_t s = us / 1'000'000;
  return TimeOfDay{static_cast<uint8_t>(s / 3600), static_cast<uint8_t>(s / 60 % 60),
                   static_cast<uint8_t>(s % 60), static_cast<uint8_t>(us / 10'000 % 100)};
}

void ScriptedKeyboard::PushText(std::string_view text, uint64_t due_us) {
  for (char c : text) Push(static_cast<uint8_t>(c), due_us);
}

// Takes two reads to fetch: the 0 that marks an extended key, then its scan code.
void ScriptedKeyboard::PushExtended(uint8_t scan_code, uint64_t due_us) {
  Push(0, due_us);
  Push(scan_code, due_us);
}

void ScriptedKeyboard::Exhausted(const char* what) {
  if (exhausted_) exhausted_();
  std::fprintf(stderr, "ScriptedKeyboard: %s\n", what);
  // Never returns, even when the handler does, so callers may use the front key straight after
  // their empty check.
  std::abort();
}

bool ScriptedKeyboard::KeyWaiting() {
  if (InputEnded()) return hangup_.Waiting();
  const uint64_t now = clock_.NowUs();
  if (!keys_.empty() && keys_.front().due_us <= now) return true;
  // Counts polls in a row within the same microsecond; any progress of the clock starts the count
  // again.
  spins_ = now == spin_at_us_ ? spins_ + 1 : 0;
  spin_at_us_ = now;
  if (spins_ > kMaxSpins) Exhausted("a key poll keeps spinning while no time passes");
  return false;
}

void ScriptedKeyboard::RestUntilKey() {
  if (InputEnded()) return;
  if (keys_.empty()) Exhausted("waiting for the user with no key left in the script");
  // At 5000 us, a key due at 5400 ends the rest at 5400, and one due at 9000 ends it at 6000. A
  // key already due leaves the clock alone.
  clock_.AdvanceToUs(std::min(keys_.front().due_us, clock_.NowUs() + kRestUs));
}

uint8_t ScriptedKeyboard::ReadKey() {
  if (InputEnded()) return hangup_.Next();
  if (keys_.empty()) Exhausted("blocking read with no key left in the script");
  const Due next = keys_.front();
  keys_.pop_front();
  clock_.AdvanceToUs(next.due_us);
  return next.key;
}

uint8_t RecordingBus::In8(uint16_t port) {
  const uint8_t v = inner_->In8(port);
  log.push_back({Kind::In8, port, v});
  return v;
}

uint16_t RecordingBus::In16(uint16_t port) {
  const uint16_t v = inner_->In16(port);
  log.push_back({Kind::In16, port, v});
  return v;
}

void RecordingBus::Out8(uint16_t port, uint8_t value) {
  inner_->Out8(port, value);
  log.push_back({Kind::Out8, port, value});
}

void RecordingBus::Out16(uint16_t port, uint16_t value) {
  inner_->Out16(port, value);
  log.push_back({Kind::Out16, port, value});
}

// Access width is dropped: an 8-bit and a 16-bit write of the same value look alike here.
std::vector<std::pair<uint16_t, uint16_t>> RecordingBus::Writes() const {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const auto& a : log)
    if (a.kind == Kind::Out8 || a.kind == Kind::Out16) out.emplace_back(a.port, a.value);
  return out;
}

}  // namespace vorn
