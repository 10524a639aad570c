// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/key_decoder.h"

#include <string_view>
#include <vector>

#include "console/cp866.h"
#include "console/key_codes.h"

namespace vorn {
namespace {

// PC scan codes of the letters, for Alt-letter.
constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::vector<int> Parameters(const std::string& text) {
  std::vector<int> out{0};
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      out.back() = out.back() * 10 + (c - '0');
      if (out.back() > 100000) out.back() = 100000;
    } else if (c == ';') {
      out.push_back(0);
    }
  }
  return out;
}

// xterm modifier parameters are 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
bool HasShift(int modifier) {
  return modifier > 1 && ((modifier - 1) & 1);
}
bool HasAlt(int modifier) {
  return modifier > 1 && ((modifier - 1) & 0xA);
}
bool HasCtrl(int modifier) {
  return modifier > 1 && ((modifier - 1) & 4);
}

// A PC keyboard gives F1-F10 other codes with a modifier: Shift from 54h, Ctrl from 5Eh, Alt
// from 68h (Alt wins over Ctrl, Ctrl over Shift). So Ctrl-F4 is not F4 and runs nothing.
uint8_t FunctionKey(int index, int modifier) {
  const int first = HasAlt(modifier)     ? 0x68
                    : HasCtrl(modifier)  ? 0x5E
                    : HasShift(modifier) ? 0x54
                                         : scan_codes::kF1;
  return static_cast<uint8_t>(first + index);
}

// The grey cursor keys: the same code with Shift, codes of their own with Ctrl or with Alt.
struct CursorKey {
  uint8_t plain, ctrl, alt;
};
constexpr CursorKey kHomeKey{scan_codes::kHome, 0x77, 0x97}, kUpKey{scan_codes::kUp, 0x8D, 0x98},
    kPgUpKey{scan_codes::kPgUp, 0x84, 0x99}, kLeftKey{scan_codes::kLeft, 0x73, 0x9B},
    kRightKey{scan_codes::kRight, 0x74, 0x9D}, kEndKey{scan_codes::kEnd, 0x75, 0x9F},
    kDownKey{scan_codes::kDown, 0x91, 0xA0}, kPgDnKey{scan_codes::kPgDn, 0x76, 0xA1},
    kInsertKey{scan_codes::kInsert, 0x92, 0xA2}, kDeleteKey{scan_codes::kDelete, 0x93, 0xA3};

uint8_t Cursor(const CursorKey& key, int modifier) {
  return HasAlt(modifier) ? key.alt : HasCtrl(modifier) ? key.ctrl : key.plain;
}

}  // namespace

uint8_t KeyDecoder::TakeKey() {
  const uint8_t key = keys_.front();
  // A key taken leaves nothing behind in the queue's storage: it may be part of a password.
  *static_cast<volatile uint8_t*>(&keys_.front()) = 0;
  keys_.pop_front();
  return key;
}

void KeyDecoder::Extended(uint8_t scan_code) {
  keys_.push_back(0);
  keys_.push_back(scan_code);
}

void KeyDecoder::Feed(uint8_t byte, uint64_t now_us) {
  switch (state_) {
    case State::Ground:
      return Ground(byte, now_us);
    case State::Escape:
      return AfterEscape(byte, now_us);
    case State::Csi:
      return InCsi(byte, now_us);
    case State::Ss3:
      return InSs3(byte, now_us);
    case State::LinuxFunction:
      // The Linux console's F1-F5: ESC [ [ A..E.
      if (byte >= 'A' && byte <= 'E')
        Extended(static_cast<uint8_t>(scan_codes::kF1 + (byte - 'A')));
      return Reset();
    case State::Utf8:
      return InUtf8(byte, now_us);
  }
}

void KeyDecoder::Expire(uint64_t now_us) {
  if (state_ == State::Ground || now_us < DeadlineUs()) return;
  if (state_ == State::Escape) keys_.push_back(27);
  Reset();
}

void KeyDecoder::Ground(uint8_t byte, uint64_t now_us) {
  started_us_ = now_us;
  if (byte == 0x1B) {
    state_ = State::Escape;
  } else if (byte == 0x08 || byte == 0x17) {
    keys_.push_back(127);  // ^H and ^W: Ctrl-Backspace, delete a word
  } else if (byte == 0x7F) {
    keys_.push_back(8);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    code_point_ = byte & (0x3F >> utf8_left_);
    state_ = State::Utf8;
  } else if (byte != 0 && byte < 0x80) {
    keys_.push_back(byte);  // a NUL would read as the start of an extended key
  }
}

void KeyDecoder::AfterEscape(uint8_t byte, uint64_t now_us) {
  const uint8_t lower = byte | 0x20;
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (lower >= 'a' && lower <= 'z') {
    Extended(kLetterScan[lower - 'a']);  // Alt-letter
    Reset();
  } else {
    keys_.push_back(27);  // Esc, then the byte on its own
    Reset();
    Ground(byte, now_us);
  }
}

void KeyDecoder::InCsi(uint8_t byte, uint64_t now_us) {
  if (byte == '[' && sequence_.empty()) {
    state_ = State::LinuxFunction;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    // An overlong sequence is garbage: swallowed up to its final byte, never dispatched.
    if (sequence_.size() < kMaxSequence)
      sequence_.push_back(static_cast<char>(byte));
    else
      overlong_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    if (!overlong_) DispatchCsi(byte);
    Reset();
  } else {
    Reset();  // a broken sequence; the byte starts afresh
    Ground(byte, now_us);
  }
}

void KeyDecoder::InSs3(uint8_t byte, uint64_t now_us) {
  if (byte >= '0' && byte <= '9' && sequence_.size() < 2) {
    sequence_.push_back(static_cast<char>(byte));  // some terminals put a modifier here
  } else if (byte >= 0x40 && byte <= 0x7E) {
    DispatchSs3(byte, sequence_.empty() ? 1 : Parameters(sequence_)[0]);
    Reset();
  } else {
    Reset();
    Ground(byte, now_us);
  }
}

void KeyDecoder::InUtf8(uint8_t byte, uint64_t now_us) {
  if ((byte & 0xC0) != 0x80) {
    Reset();  // the character broke off; the byte starts afresh
    return Ground(byte, now_us);
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--utf8_left_ > 0) return;
  Reset();
  const int cp866 = UnicodeToCp866(code_point_);
  // A terminal that sets the eighth bit for Alt (xterm's default) sends Alt-x as U+00F8 and
  // Alt-letters as U+00C1-U+00DA and U+00E1-U+00FA, none of which CP866 has.
  const char32_t letter = code_point_ & 0x1F;
  if (cp866 < 0 && (code_point_ & ~char32_t{0x20}) >= 0xC1 &&
      (code_point_ & ~char32_t{0x20}) <= 0xDA)
    return Extended(kLetterScan[letter - 1]);
  // CP866 FFh (no-break space) is the poll's "no key" value: type a blank for it.
  if (cp866 == 0xFF)
    keys_.push_back(' ');
  else if (cp866 >= 0x80)
    keys_.push_back(static_cast<uint8_t>(cp866));
  else
    keys_.push_back(kKeyRefused);  // no character of CP866 a line can hold: refused aloud
}

void KeyDecoder::DispatchSs3(uint8_t final_byte, int modifier) {
  static constexpr std::string_view kFunctionFinals = "PQRS";  // F1-F4
  if (const size_t f = kFunctionFinals.find(static_cast<char>(final_byte));
      f != std::string_view::npos)
    return Extended(FunctionKey(static_cast<int>(f), modifier));
  static constexpr std::string_view kCursorFinals = "ABCDHF";
  static constexpr const CursorKey* kCursorKeys[] = {&kUpKey,   &kDownKey, &kRightKey,
                                                     &kLeftKey, &kHomeKey, &kEndKey};
  if (const size_t k = kCursorFinals.find(static_cast<char>(final_byte));
      k != std::string_view::npos)
    return Extended(Cursor(*kCursorKeys[k], modifier));
  if (final_byte == 'M') keys_.push_back(13);  // keypad Enter
}

void KeyDecoder::DispatchCodeKey(int code, int modifier) {
  if (code == 13) return keys_.push_back(HasCtrl(modifier) ? 10 : 13);
  if (code == 127 || code == 8) return keys_.push_back(HasCtrl(modifier) ? 127 : 8);
  if (code == 27 || code == 9) return keys_.push_back(static_cast<uint8_t>(code));
  const int lower = code | 0x20;
  if (HasAlt(modifier) && lower >= 'a' && lower <= 'z') return Extended(kLetterScan[lower - 'a']);
  if (code >= 32 && code < 127 && !HasCtrl(modifier) && !HasAlt(modifier))
    keys_.push_back(static_cast<uint8_t>(code));
}

void KeyDecoder::DispatchCsi(uint8_t final_byte) {
  if (!sequence_.empty() && (sequence_[0] < '0' || sequence_[0] > ';'))
    return;  // private: mouse, replies
  const std::vector<int> p = Parameters(sequence_);
  const int modifier = p.size() > 1 ? p[1] : 1;
  if (final_byte != '~' && final_byte != 'u') return DispatchSs3(final_byte, modifier);
  if (final_byte == 'u') return DispatchCodeKey(p[0], modifier);  // CSI code;modifier u
  if (p[0] == 27) {  // xterm modifyOtherKeys: CSI 27;modifier;code~
    if (p.size() > 2) DispatchCodeKey(p[2], modifier);
    return;
  }
  if (p[0] >= 11 && p[0] <= 15) return Extended(FunctionKey(p[0] - 11, modifier));  // F1-F5
  constexpr int kShift = 2;
  if (p[0] == 25 || p[0] == 26)  // rxvt and the Linux console: F13 and F14 are Shift-F3, F4
    return Extended(FunctionKey(p[0] - 23, kShift));
  // Bracketed paste marks and keys the console does not have are swallowed.
  static constexpr const CursorKey* kVtKeys[] = {nullptr,     &kHomeKey, &kInsertKey,
                                                 &kDeleteKey, &kEndKey,  &kPgUpKey,
                                                 &kPgDnKey,   &kHomeKey, &kEndKey};
  if (p[0] >= 1 && p[0] <= 8) return Extended(Cursor(*kVtKeys[p[0]], modifier));
}

}  // namespace vorn
