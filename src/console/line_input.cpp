#include "console/line_input.h"

#include "console/console.h"
#include "console/key_codes.h"

namespace vorn {

void PollKey(Console& c) {
  c.last_key = c.keys().KeyWaiting() ? c.keys().ReadKey() : kNoKey;
}

bool EscPressed(Console& c) {
  return c.keys().KeyWaiting() && c.keys().ReadKey() == kKeyEsc;
}

bool IsPrintableKey(uint8_t key) {
  return (key >= 32 && key <= 126) || (key >= 128 && key <= 254);
}

void EraseLastChar(Console& c, std::string& line, bool echo) {
  line.pop_back();
  if (echo) c.con().Write("\b \b");
}

void EraseLastWord(Console& c, std::string& line, bool echo) {
  while (!line.empty() && line.back() == ' ') EraseLastChar(c, line, echo);
  while (!line.empty() && line.back() != ' ') EraseLastChar(c, line, echo);
}

std::string ReadLine(Console& c, size_t max_chars, bool echo) {
  std::string line;
  for (;;) {
    const uint8_t key = c.keys().ReadKey();
    if (key == 13) break;
    if (key == 0) {
      c.keys().ReadKey();  // the scan code of an extended key
    } else if (key == 8) {
      if (!line.empty()) EraseLastChar(c, line, echo);
    } else if (key == 127) {
      EraseLastWord(c, line, echo);
    } else if (IsPrintableKey(key) && line.size() < max_chars) {
      line.push_back(static_cast<char>(key));
      if (echo) c.con().Write(key);
    }
  }
  if (echo) c.con().Write("\r\n");
  return line;
}

}  // namespace vorn
