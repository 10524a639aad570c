// SPDX-License-Identifier: GPL-2.0-or-later
// VORN.HLP: a text file of numbered topics that SMART HELP shows on the command area. A topic
// starts after a line "#TOPICn" and runs to the next line holding "#TOPIC"; a line "###" is a
// page break. Lines carry colour markup and are wrapped at 58 characters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct Vorn;

inline constexpr std::string_view kHelpFileName = "VORN.HLP";
inline constexpr size_t kHelpLineMax = 255;  // longer lines are cut there
inline constexpr size_t kHelpWrap = 58;
// The help file is a few pages of text; a larger one is not read into memory.
inline constexpr size_t kMaxHelpFileBytes = 1 << 20;

// Where the help file is looked for, in order: the current folder, then the program's own
// data folders (beside the binary, the installed data folder).
std::vector<std::filesystem::path> HelpFilePlaces(const Vorn& v);
// The first of those places that holds the file.
std::optional<std::filesystem::path> FindHelpFile(const Vorn& v);

// One line of the file, as read: at most 255 characters, a DOS line end taken off.
bool ReadHelpLine(std::istream& in, std::string& line);

struct HelpPiece {
  std::string piece, rest;
};
// A line longer than 58 characters is cut after its last blank at or before position 58
// (at 58 when it has none there); the rest is what follows.
HelpPiece SplitHelpLine(std::string_view line);

// Shows topic `topic` of the open file; true when no line "#TOPICn" was found. Esc at a page
// break ends the topic (found).
bool ShowHelpTopic(Vorn& v, std::istream& file, int topic);

// The page break: "Press any key to continue...", then one key. False for Esc; for any other
// key the row is cleared and the caller goes on.
bool PausePage(Vorn& v);

}  // namespace vorn
