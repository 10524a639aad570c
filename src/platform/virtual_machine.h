// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual machine parts that tests use: virtual time, scripted keys, a recording speaker
// and bus. Time passes only in waits (and a small fixed cost per port access), so a test that
// scans a whole drive runs exactly and quickly.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "console/hangup_keys.h"
#include "device/machine.h"

namespace vorn {

class VirtualClock : public Clock {
 public:
  static constexpr uint64_t kPortAccessNs = 100;

  explicit VirtualClock(TimeOfDay start = {9, 0, 0, 0}, Date date = {2026, 12, 22, 2});
  uint64_t NowUs() override { return now_ns_ / 1000; }
  uint64_t NowNs() const { return now_ns_; }
  TimeOfDay Time() override;
  Date Today() override { return date_; }
  void WaitUs(uint32_t us) override { now_ns_ += uint64_t{us} * 1000; }
  void ChargePortAccess() override { now_ns_ += kPortAccessNs; }
  void ChargePortAccesses(size_t count) override { now_ns_ += count * kPortAccessNs; }
  bool WaitsAreFree() const override { return true; }
  void AdvanceUs(uint64_t us) { now_ns_ += us * 1000; }
  void AdvanceToUs(uint64_t us) {
    if (us * 1000 > now_ns_) now_ns_ = us * 1000;
  }

 private:
  uint64_t now_ns_ = 0;
  uint64_t start_of_day_us_;
  Date date_;
};

// Keys, each due at a virtual time. A blocking read with no key left calls the exhaustion
// handler (tests make it fail loudly) instead of hanging, and so does a rest with no key left,
// or a key poll that spins while no time passes and no key is due. A poll never lets time
// pass, as the real one never sleeps; a rest lets it pass up to the next key, 1 ms at most.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(VirtualClock& clock) : clock_(clock) {}
  void Push(uint8_t key, uint64_t due_us = 0) { keys_.push_back({due_us, key}); }
  void PushText(std::string_view text, uint64_t due_us = 0);
  void PushExtended(uint8_t scan_code, uint64_t due_us = 0);
  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  void RestUntilKey() override;
  bool Empty() const { return keys_.empty(); }
  size_t Pending() const { return keys_.size(); }
  void SetExhaustedHandler(std::function<void()> handler) { exhausted_ = std::move(handler); }
  // Once the script is used up, the terminal is gone: keys come as a hung-up terminal's do.
  void EndInput() { ended_ = true; }
  bool InputEnded() const override { return ended_ && keys_.empty(); }

 private:
  struct Due {
    uint64_t due_us;
    uint8_t key;
  };
  static constexpr int kMaxSpins = 1'000'000;
  static constexpr uint64_t kRestUs = 1000;
  void Exhausted(const char* what);

  VirtualClock& clock_;
  std::deque<Due> keys_;
  std::function<void()> exhausted_;
  uint64_t spin_at_us_ = ~uint64_t{0};
  int spins_ = 0;
  bool ended_ = false;
  HangupKeys hangup_;
};

class RecordingSpeaker : public Speaker {
 public:
  struct Event {
    uint64_t at_us;
    uint32_t hz;  // 0 = off
  };
  explicit RecordingSpeaker(Clock& clock) : clock_(clock) {}
  void ToneOn(uint32_t hz) override { events.push_back({clock_.NowUs(), hz}); }
  void ToneOff() override { events.push_back({clock_.NowUs(), 0}); }
  std::vector<Event> events;

 private:
  Clock& clock_;
};

// A bus with nothing on it: every port reads FFh, writes vanish.
class FloatingBus : public PortBus {
 public:
  uint8_t In8(uint16_t) override { return 0xFF; }
  uint16_t In16(uint16_t) override { return 0xFFFF; }
  void Out8(uint16_t, uint8_t) override {}
  void Out16(uint16_t, uint16_t) override {}
};

// Records every access in order, passing it on to an inner bus (floating when none).
class RecordingBus : public PortBus {
 public:
  enum class Kind : uint8_t { In8, In16, Out8, Out16 };
  struct Access {
    Kind kind;
    uint16_t port;
    uint16_t value;
    friend bool operator==(const Access&, const Access&) = default;
  };

  explicit RecordingBus(PortBus* inner = nullptr) : inner_(inner ? inner : &floating_) {}
  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  // Not an access: the inner bus decides how long the wait lasts.
  void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) override {
    inner_->WaitWhileBusy(status_port, clock, us);
  }

  std::vector<Access> log;
  // Only the writes, as (port, value): what most protocol tests compare.
  std::vector<std::pair<uint16_t, uint16_t>> Writes() const;
  void Clear() { log.clear(); }

 private:
  FloatingBus floating_;
  PortBus* inner_;
};

}  // namespace vorn
