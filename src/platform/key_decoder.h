// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal input bytes to the key codes of a PC keyboard: printable bytes as they are (UTF-8
// Cyrillic as CP866), Enter 13, Esc 27, Backspace 8, Ctrl-Backspace 127 (^H and ^W too),
// Ctrl-Enter 10 (^J, CSI 13;5u), extended keys as 0 then the scan code. Escape sequences the
// console has no key for are swallowed whole. Pure: fed bytes and the time they arrived.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "console/key_codes.h"

namespace vorn {

class KeyDecoder {
 public:
  // An Esc with nothing after it for this long is the Esc key, not the start of a sequence.
  static constexpr uint64_t kEscapeDelayUs = 25'000;
  static constexpr size_t kMaxSequence = 32;

  void Feed(uint8_t byte, uint64_t now_us);
  // Ends a sequence that stalled past the escape delay: a lone Esc becomes the Esc key.
  void Expire(uint64_t now_us);
  // A sequence is open; Expire it at DeadlineUs() if nothing else comes.
  bool Incomplete() const { return state_ != State::Ground; }
  uint64_t DeadlineUs() const { return started_us_ + kEscapeDelayUs; }

  bool HasKey() const { return !keys_.empty(); }
  uint8_t TakeKey();
  size_t Pending() const { return keys_.size(); }

 private:
  enum class State : uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

  void Ground(uint8_t byte, uint64_t now_us);
  void AfterEscape(uint8_t byte, uint64_t now_us);
  void InCsi(uint8_t byte, uint64_t now_us);
  void InSs3(uint8_t byte, uint64_t now_us);
  void InUtf8(uint8_t byte, uint64_t now_us);
  void DispatchCsi(uint8_t final_byte);
  void DispatchSs3(uint8_t final_byte, int modifier);
  void DispatchCodeKey(int code, int modifier);  // a key given by its character code
  void Extended(uint8_t scan_code);
  void Reset() { state_ = State::Ground, sequence_.clear(), overlong_ = false; }

  State state_ = State::Ground;
  uint64_t started_us_ = 0;
  std::string sequence_;  // parameter and intermediate bytes of the open sequence
  bool overlong_ = false;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  std::deque<uint8_t> keys_;
};

}  // namespace vorn
