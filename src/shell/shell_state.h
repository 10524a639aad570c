// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's record: the command line and what the main loop remembers between turns.
#pragma once

#include <optional>
#include <string>

namespace vorn {

struct ShellState {
  std::string command_line;  // at most 40 CP866 characters
  bool prompt_pending = true;
  std::string command_argument;                 // at most 255 characters
  std::optional<std::string> previous_command;  // none until the first Enter
  bool exit_requested = false;
};

}  // namespace vorn
