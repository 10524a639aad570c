// SPDX-License-Identifier: GPL-2.0-or-later
// Editing the command line at the prompt, and the hot keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

struct Vorn;

inline constexpr size_t kCommandLineMax = 40;
inline constexpr size_t kCommandArgumentMax = 255;

// The prompt on a fresh row (a line break first when the cursor is mid-row); the line empty.
void DrawPrompt(Vorn& v);
// Esc and Down: the row cleared from column 1, the typed text dropped, the prompt pending.
void DiscardCommandLine(Vorn& v);
// Ctrl-C at the prompt: one line on how to leave, then the prompt with the line typed so far.
void SayHowToLeave(Vorn& v);
// Printable keys, Backspace and Ctrl-Backspace at the prompt.
void EditCommandLine(Vorn& v, uint8_t key);
// The second code of an extended key. A key that runs a command sets last_key to Enter.
void HandleHotKey(Vorn& v, uint8_t scan_code);
// Collapses blanks, trims, upper-cases, and splits command_line into word and command_argument.
void NormalizeCommandLine(Vorn& v);
// Enter: normalise, run the matching command, remember it, prompt pending again.
void RunCommandLine(Vorn& v);

}  // namespace vorn
