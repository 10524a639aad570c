// SPDX-License-Identifier: GPL-2.0-or-later
// The SMART command: a word selects an operation and its result is reported in one line;
// without a known word, a short table of the words; HELP shows a topic of VORN.HLP.
#pragma once

#include <optional>
#include <string_view>

#include "smart/smart_operations.h"

namespace vorn {

struct Vorn;

// SMART [word [help word]]; the argument is upper-cased with single blanks.
void SmartCommand(Vorn& v, std::string_view argument);
// Runs a word of the table; HELP shows the topic of `help_word` (HelpShown, or
// HelpFileMissing).
SmartResult SmartSubcommand(Vorn& v, std::string_view word, std::string_view help_word);
// The word's place in the table, 1-10, which is also its help topic.
std::optional<int> SmartWordIndex(std::string_view word);

}  // namespace vorn
