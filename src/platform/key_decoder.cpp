#include "platform/key_decoder.h"

#include <vector>

#include "platform/cp866.h"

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

// xterm modifier parameters are 1 + (shift 1 | alt 2 | ctrl 4).
bool HasShift(int modifier) {
  return modifier > 1 && ((modifier - 1) & 1);
}
bool HasCtrl(int modifier) {
  return modifier > 1 && ((modifier - 1) & 4);
}

}  // namespace

uint8_t KeyDecoder::TakeKey() {
  const uint8_t key = keys_.front();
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
      if (byte >= 'A' && byte <= 'E') Extended(static_cast<uint8_t>(scan::kF1 + (byte - 'A')));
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
  // CP866 FFh (no-break space) is the poll's "no key" value: type a blank for it.
  if (cp866 == 0xFF)
    keys_.push_back(' ');
  else if (cp866 >= 0x80)
    keys_.push_back(static_cast<uint8_t>(cp866));
}

void KeyDecoder::DispatchSs3(uint8_t final_byte, int modifier) {
  switch (final_byte) {
    case 'P':
      return Extended(scan::kF1);
    case 'Q':
      return Extended(scan::kF2);
    case 'R':
      return Extended(HasShift(modifier) ? scan::kShiftF3 : scan::kF3);
    case 'S':
      return Extended(HasShift(modifier) ? scan::kShiftF4 : scan::kF4);
    case 'A':
      return Extended(scan::kUp);
    case 'B':
      return Extended(scan::kDown);
    case 'C':
      return Extended(scan::kRight);
    case 'D':
      return Extended(scan::kLeft);
    case 'H':
      return Extended(scan::kHome);
    case 'F':
      return Extended(scan::kEnd);
    case 'M':
      return keys_.push_back(13);  // keypad Enter
    default:
      return;
  }
}

void KeyDecoder::DispatchCsi(uint8_t final_byte) {
  if (!sequence_.empty() && (sequence_[0] < '0' || sequence_[0] > ';'))
    return;  // private: mouse, replies
  const std::vector<int> p = Parameters(sequence_);
  const int modifier = p.size() > 1 ? p[1] : 1;
  if (final_byte != '~' && final_byte != 'u') return DispatchSs3(final_byte, modifier);
  if (final_byte == 'u') {  // CSI code;modifier u
    const int code = p[0];
    if (code == 13) return keys_.push_back(HasCtrl(modifier) ? 10 : 13);
    if (code == 27 || code == 9) return keys_.push_back(static_cast<uint8_t>(code));
    if (code == 127 || code == 8) return keys_.push_back(HasCtrl(modifier) ? 127 : 8);
    if (code > 32 && code < 127 && !HasCtrl(modifier))
      return keys_.push_back(static_cast<uint8_t>(code));
    return;
  }
  switch (p[0]) {
    case 1:
    case 7:
      return Extended(scan::kHome);
    case 2:
      return Extended(scan::kInsert);
    case 3:
      return Extended(scan::kDelete);
    case 4:
    case 8:
      return Extended(scan::kEnd);
    case 5:
      return Extended(scan::kPgUp);
    case 6:
      return Extended(scan::kPgDn);
    case 11:
      return Extended(scan::kF1);
    case 12:
      return Extended(scan::kF2);
    case 13:
      return Extended(HasShift(modifier) ? scan::kShiftF3 : scan::kF3);
    case 14:
      return Extended(HasShift(modifier) ? scan::kShiftF4 : scan::kF4);
    case 15:
      return Extended(scan::kF5);
    case 25:
      return Extended(scan::kShiftF3);  // rxvt and the Linux console: F13
    case 26:
      return Extended(scan::kShiftF4);
    case 27:  // xterm modifyOtherKeys: CSI 27;modifier;code~
      if (p.size() > 2 && p[2] == 13) return keys_.push_back(HasCtrl(modifier) ? 10 : 13);
      if (p.size() > 2 && (p[2] == 127 || p[2] == 8))
        return keys_.push_back(HasCtrl(modifier) ? 127 : 8);
      return;
    default:
      return;  // bracketed paste marks and keys the console does not have
  }
}

}  // namespace vorn
