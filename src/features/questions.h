// SPDX-License-Identifier: GPL-2.0-or-later
// The questions the feature commands ask: one key, or a line whose first character or number
// is the answer. Each asks again until the answer is one it can take. Once the input has ended
// (the terminal went away) no answer can come: a question that would ask again takes its last
// choice or its lowest number at once. Every command's last choice before it writes is N, so
// the command runs to its end writing nothing, and the shell then ends.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

struct Vorn;

// Prints `question` (markup), refreshes the lights until a key is pending, ends the line and
// takes the key: true for y or Y.
bool AskYesNoKey(Vorn& v, std::string_view question);
// Prints `question` (plain text) and reads lines until the first character of one (upper-cased
// when `upper_case`) is one of `choices`; returns it.
char AskFirstChar(Vorn& v, std::string_view question, std::string_view choices,
                  bool upper_case = false);
// Prints `question` (plain text) and reads lines until one is a number from `low` to `high`.
int32_t AskNumber(Vorn& v, std::string_view question, int32_t low, int32_t high);
// The same for a sector number, which reaches 48 bits.
int64_t AskSectorNumber(Vorn& v, std::string_view question, int64_t low, int64_t high);

}  // namespace vorn
