/*
 * Reads a line key by key until Enter, keeping the text in a string and taking echoed characters
 * off the screen one at a time as they are erased.
 */
#include "shell/line_input.h"

#include "vorn.h"

namespace vorn {

bool IsPrintableKey(uint8_t key) {
  return (key >= 32 && key <= 126) || (key >= 128 && key <= 254);
}

// The line must not be empty. On screen the cursor steps back, a blank overwrites the character
// and the cursor steps back again.
void EraseLastChar(Vorn& v, std::string& line, bool echo) {
  line.pop_back();
  if (echo) v.con().Write("\b \b");
}

// Trailing blanks go first, then the word before them: "ab cd  " becomes "ab ".
void EraseLastWord(Vorn& v, std::string& line, bool echo) {
  while (!line.empty() && line.back() == ' ') EraseLastChar(v, line, echo);
  while (!line.empty() && line.back() != ' ') EraseLastChar(v, line, echo);
}

std::string ReadLine(Vorn& v, size_t max_chars, bool echo) {
  std::string line;
  for (;;) {
    const uint8_t key = v.m.keys.ReadKey();
    if (key == 13) break;
    if (key == 0) {
      v.m.keys.ReadKey();  // the scan code of an extended key
    } else if (key == 8) {
      if (!line.empty()) EraseLastChar(v, line, echo);
    } else if (key == 127) {
      EraseLastWord(v, line, echo);
    } else if (IsPrintableKey(key) && line.size() < max_chars) {
      line.push_back(static_cast<char>(key));
      if (echo) v.con().Write(key);
    }
  }
  if (echo) v.con().Write("\r\n");
  return line;
}

}  // namespace vorn
