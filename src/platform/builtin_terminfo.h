// SPDX-License-Identifier: GPL-2.0-or-later
// Terminfo entries built into the program (linux, vt100, vt220, xterm, screen, tmux and their
// 256-colour forms), for a system that has no terminfo database. They are used only where
// ncurses' own lookup (TERMINFO, ~/.terminfo, TERMINFO_DIRS, the system's folders) finds
// nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

// The compiled entry for a terminal type, or an empty span.
std::span<const uint8_t> BuiltinTerminfoEntry(std::string_view name);

// A private folder holding one built-in entry as ncurses reads it (TERMINFO/l/linux), with
// TERMINFO pointing there while this lives; afterwards both are gone. ok() is false when
// the type has no built-in entry or no folder could be made.
class BuiltinTerminfoFolder {
 public:
  explicit BuiltinTerminfoFolder(std::string_view name);
  ~BuiltinTerminfoFolder();
  BuiltinTerminfoFolder(const BuiltinTerminfoFolder&) = delete;
  BuiltinTerminfoFolder& operator=(const BuiltinTerminfoFolder&) = delete;

  bool ok() const { return !file_.empty(); }

 private:
  std::string folder_, subfolder_, file_;
  std::string saved_terminfo_;
  bool had_terminfo_ = false;
};

}  // namespace vorn
