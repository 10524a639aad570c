// Line input for prompts: a blocking read with echo and Backspace editing, ended by Enter.
#pragma once

#include <cstddef>
#include <string>

namespace vorn {

struct Vorn;

// Reads at most `max_chars` characters; further keys are ignored. Backspace removes the last
// character, Ctrl-Backspace the last word. Esc neither ends nor cancels the read, and extended
// keys and other control codes are ignored. Echo prints in the current colours.
std::string ReadLine(Vorn& v, size_t max_chars, bool echo = true);

}  // namespace vorn
