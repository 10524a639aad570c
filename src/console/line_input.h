// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard input: the key poll, the Esc test of long operations, and line input for prompts
// (a blocking read with echo and Backspace editing, ended by Enter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

struct Console;

// Takes one key code into last_key, or kNoKey when none is waiting. Never waits.
void PollKey(Console& c);
// Reads one key when one is waiting; true when it was Esc. Any other key is consumed.
bool EscPressed(Console& c);

// Reads one key; an extended key's scan code is read with it (the result is then 0), so that
// it cannot reach a later prompt as a typed character.
uint8_t ReadAnswerKey(Console& c);
// Prints `question`, waits for a key without spinning, calling `while_waiting` between looks
// (the lights keep following the drive), then a line break; true for "y" or "Y".
bool AskYesNo(Console& c, std::string_view question, const std::function<void()>& while_waiting);

// Reads at most `max_chars` characters; further keys are ignored. Backspace removes the last
// character, Ctrl-Backspace the last word. Esc neither ends nor cancels the read, and extended
// keys and other control codes are ignored. Echo prints in the current colours.
std::string ReadLine(Console& c, size_t max_chars, bool echo = true);
// The same, telling whether keys were dropped because the line was full: a number typed into
// a field too short for it must be asked again, never read as its first digits.
struct TypedLine {
  std::string text;
  bool too_long = false;
};
TypedLine ReadTypedLine(Console& c, size_t max_chars);
// The same editing for a line that must not be shown or kept: `field` is filled with blanks,
// then takes at most field.size() characters, and each typed character shows as one `mask`.
// Returns how many characters were typed. Nothing else holds them.
size_t ReadSecretLine(Console& c, std::span<uint8_t> field, uint8_t mask = '*');

// The editing shared by ReadLine and the command prompt.
// A key that types a character: 32-126 and 128-254 (255 is "no key").
bool IsPrintableKey(uint8_t key);
// Removes the last character; with `echo` erases it on screen (backspace, blank, backspace).
void EraseLastChar(Console& c, std::string& line, bool echo = true);
// Removes the trailing blanks, then the word before them, one character at a time as above;
// the blank that ends the preceding word stays.
void EraseLastWord(Console& c, std::string& line, bool echo = true);

}  // namespace vorn
