// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/scripted_bus.h"

#include <algorithm>
#include <utility>

namespace vorn::test {

namespace {
// Puts a scripted device in front of an inner bus, with at most one script running at a time. Show
// starts a script at once, while Answer queues one until its opcode is written. The scripted
// status depends only on the virtual time since the start, not on how often it is polled.
constexpr uint16_t kData = 0x1F0, kError = 0x1F1, kStatus = 0x1F7, kAltStatus = 0x3F6;
constexpr uint8_t kBusy = 0x80;
}  // namespace

void ScriptedBus::Show(Script script) {
  running_ = Running{std::move(script), clock_.NowUs(), false, 0};
}

void ScriptedBus::Answer(uint8_t opcode, Script script) {
  // Answers to the same opcode are used up in the order they were queued.
  answers_.emplace_back(opcode, std::move(script));
}

uint8_t ScriptedBus::ScriptedStatus() const {
  const uint64_t at = clock_.NowUs() - running_->start_us;
  uint8_t status = 0xFF;
  // The last step already reached wins, so steps must be in ascending time. Before the first step
  // the status is FFh, which counts as busy.
  for (const Step& s : running_->script.status)
    if (at >= s.from_us) status = s.status;
  return status;
}

uint8_t ScriptedBus::In8(uint16_t port) {
  if (port == kStatus) ++status_reads;
  if (!running_) return inner_->In8(port);
  if (port == kStatus || port == kAltStatus) return ScriptedStatus();
  // A busy device answers every register of the command block with its status.
  if (CommandBlock(port) && ScriptedBusy()) return ScriptedStatus();
  if (port == kError) return running_->script.error;
  return inner_->In8(port);
}

uint16_t ScriptedBus::In16(uint16_t port) {
  if (!running_ || port != kData || running_->script.words.empty()) return inner_->In16(port);
  Running& r = *running_;
  const uint16_t word = r.script.words[r.next_word++];
  // The word was copied first, because the reset destroys the script's words.
  if (r.next_word == r.script.words.size()) running_.reset();
  return word;
}

void ScriptedBus::Out8(uint16_t port, uint8_t value) {
  if (running_ && CommandBlock(port) && ScriptedBusy()) return;  // lost while BSY
  if (port != kStatus) return inner_->Out8(port, value);
  // Only a script started by a command ends here; one from Show runs on unless a queued answer
  // replaces it.
  if (running_ && running_->ends_at_command) running_.reset();
  const auto answer = std::find_if(answers_.begin(), answers_.end(),
                                   [&](const auto& a) { return a.first == value; });
  if (answer == answers_.end()) return inner_->Out8(port, value);
  // The inner bus never sees the answered opcode.
  running_ = Running{std::move(answer->second), clock_.NowUs(), true, 0};
  answers_.erase(answer);
}

void ScriptedBus::Out16(uint16_t port, uint16_t value) {
  if (running_ && port == kData) ++words_written;
  inner_->Out16(port, value);
}

void ScriptedBus::WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) {
  if (!running_) return inner_->WaitWhileBusy(status_port, clock, us);
  if (!busy_aware || !ScriptedBusy()) return clock.WaitUs(us);
  const uint64_t at = clock_.NowUs() - running_->start_us;
  for (const Step& s : running_->script.status) {
    if (s.from_us <= at || (s.status & kBusy)) continue;
    // At 200 us, with BSY clearing at 500, a wait of 1000 is cut to 300.
    if (s.from_us - at < us) return clock.WaitUs(static_cast<uint32_t>(s.from_us - at));
    break;
  }
  clock.WaitUs(us);
}

}  // namespace vorn::test
