// The shell's records: the command line, the key poll, the saved cursor and the clock state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/machine.h"

namespace vorn {

inline constexpr uint8_t kNoKey = 255;

struct ShellState {
  std::string command_line;  // at most 40 CP866 characters
  bool prompt_pending = true;
  std::string command_argument;                 // at most 255 characters
  std::optional<std::string> previous_command;  // none until the first Enter
  uint8_t last_key = kNoKey;
  bool exit_requested = false;
};

// The command area's cursor, saved before drawing elsewhere.
struct SavedCursor {
  int column = 1;
  int row = 1;
};

struct ClockState {
  TimeOfDay time{};
  bool drawn = false;
};

}  // namespace vorn
