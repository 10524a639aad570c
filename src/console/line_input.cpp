// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/line_input.h"

#include <algorithm>

#include "console/console.h"
#include "console/key_codes.h"
#include "console/markup.h"

namespace vorn {

void PollKey(Console& c) {
  c.last_key = c.keys().KeyWaiting() ? c.keys().ReadKey() : kNoKey;
}

bool EscPressed(Console& c) {
  return c.keys().KeyWaiting() && c.keys().ReadKey() == kKeyEsc;
}

uint8_t ReadAnswerKey(Console& c) {
  const uint8_t key = c.keys().ReadKey();
  if (key == 0) c.keys().ReadKey();
  return key;
}

bool AskYesNo(Console& c, std::string_view question, const std::function<void()>& while_waiting) {
  PrintMarkup(c, question);
  // The user answers in their own time: rest between looks, as the prompt does.
  while (!c.keys().KeyWaiting()) {
    while_waiting();
    c.keys().RestUntilKey();
  }
  LineBreak(c);
  const uint8_t key = ReadAnswerKey(c);
  return key == 'y' || key == 'Y';
}

bool IsPrintableKey(uint8_t key) {
  return (key >= 32 && key <= 126) || (key >= 128 && key <= 254);
}

namespace {

template <typename Line>
void EraseChar(Console& c, Line& line, bool echo) {
  line.pop_back();
  if (echo) c.con().Write("\b \b");
}

// The trailing blanks, then the word before them; the blank that ends the preceding word stays.
template <typename Line>
void EraseWord(Console& c, Line& line, bool echo) {
  while (!line.empty() && line.back() == ' ') EraseChar(c, line, echo);
  while (!line.empty() && line.back() != ' ') EraseChar(c, line, echo);
}

// The editing of every line read: Enter ends it, Backspace removes a character, Ctrl-Backspace
// a word, extended keys and other control codes are ignored. `Line` is a std::string or a
// fixed field; `shown` is what appears for a typed character (0: the character itself).
// True when a character was typed while the line was full (it was dropped).
template <typename Line>
bool EditLine(Console& c, Line& line, size_t max_chars, bool echo, uint8_t shown) {
  bool dropped = false;
  for (;;) {
    const uint8_t key = c.keys().ReadKey();
    if (key == 13) break;
    if (key == 0) {
      c.keys().ReadKey();  // the scan code of an extended key
    } else if (key == 8) {
      if (!line.empty()) EraseChar(c, line, echo);
    } else if (key == 127) {
      EraseWord(c, line, echo);
    } else if (key == kKeyRefused) {
      c.con().Write(kKeyRefused);  // the bell
    } else if (IsPrintableKey(key) && line.size() < max_chars) {
      line.push_back(static_cast<char>(key));
      if (echo) c.con().Write(static_cast<uint8_t>(shown ? shown : key));
    } else if (IsPrintableKey(key)) {
      dropped = true;
    }
  }
  if (echo) c.con().Write("\r\n");
  return dropped;
}

// A blank-padded field that a line is typed into; removing a character puts the blank back.
struct FieldLine {
  std::span<uint8_t> field;
  size_t length = 0;
  size_t size() const { return length; }
  bool empty() const { return length == 0; }
  char back() const { return static_cast<char>(field[length - 1]); }
  void push_back(char ch) { field[length++] = static_cast<uint8_t>(ch); }
  void pop_back() { field[--length] = ' '; }
};

}  // namespace

void EraseLastChar(Console& c, std::string& line, bool echo) {
  EraseChar(c, line, echo);
}

void EraseLastWord(Console& c, std::string& line, bool echo) {
  EraseWord(c, line, echo);
}

std::string ReadLine(Console& c, size_t max_chars, bool echo) {
  std::string line;
  EditLine(c, line, max_chars, echo, 0);
  return line;
}

TypedLine ReadTypedLine(Console& c, size_t max_chars) {
  TypedLine typed;
  typed.too_long = EditLine(c, typed.text, max_chars, true, 0);
  return typed;
}

size_t ReadSecretLine(Console& c, std::span<uint8_t> field, uint8_t mask) {
  std::fill(field.begin(), field.end(), uint8_t{' '});
  FieldLine line{field};
  EditLine(c, line, field.size(), true, mask);
  return line.length;
}

}  // namespace vorn
