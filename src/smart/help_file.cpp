// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/help_file.h"

#include <algorithm>
#include <istream>
#include <system_error>

#include "console/key_codes.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "console/screen.h"
#include "vorn.h"

namespace vorn {
namespace {

// Finds the help file and shows the text of a numbered topic on the console. ShowHelpTopic reads
// the stream line by line up to the topic's marker, then passes the lines to ShowHelpLine, which
// wraps them and pauses at page breaks. Esc at a pause travels back as false and ends the topic.
constexpr std::string_view kTopicMark = "#TOPIC";
constexpr std::string_view kIndent = "   ";
// Compared after the indent has been added, so it has to begin with the same three blanks as
// kIndent; in the file the line is just "###".
constexpr std::string_view kPageBreak = "   ###";

void ShowPiece(Vorn& v, std::string_view text) {
  PrintMarkup(v, R"(\7)" + std::string(text));
  LineBreak(v);
}

// Shows one line of a topic, wrapped; false when Esc ended the topic at a page break.
bool ShowHelpLine(Vorn& v, std::string_view text) {
  std::string line = std::string(kIndent) + std::string(text);
  for (;;) {
    HelpPiece p = SplitHelpLine(line);
    if (p.piece == kPageBreak) {
      if (!PausePage(v)) return false;
    } else {
      ShowPiece(v, p.piece);
      // A rest of a single character is not shown.
      if (p.rest.size() >= 2 && p.rest.size() <= kHelpWrap) ShowPiece(v, p.rest);
    }
    // A rest this short was dealt with above. A longer one goes round again and is split further,
    // without a new indent.
    if (p.rest.size() <= kHelpWrap) return true;
    line = std::move(p.rest);
  }
}

}  // namespace

std::vector<std::filesystem::path> HelpFilePlaces(const Vorn& v) {
  // v.dir comes first, so its help file wins over those in the data directories. A directory
  // listed twice is searched once.
  std::vector<std::filesystem::path> places{v.dir};
  for (const auto& dir : v.data_dirs)
    if (std::find(places.begin(), places.end(), dir) == places.end()) places.push_back(dir);
  return places;
}

std::optional<std::filesystem::path> FindHelpFile(const Vorn& v) {
  for (const auto& dir : HelpFilePlaces(v)) {
    std::error_code ec;
    const auto file = dir / kHelpFileName;
    // With the error code passed in, a directory that cannot be examined counts as having no file,
    // instead of throwing and ending the search.
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

bool ReadHelpLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  // getline removes only the LF. With a CR left on, a marker line would never equal the marker in
  // ShowHelpTopic.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The whole line has already been read, so the part cut off is dropped and does not turn up as
  // the next line.
  if (line.size() > kHelpLineMax) line.resize(kHelpLineMax);
  return true;
}

HelpPiece SplitHelpLine(std::string_view line) {
  if (line.size() <= kHelpWrap) return {std::string(line), {}};
  const size_t blank = line.rfind(' ', kHelpWrap - 1);
  // The blank stays at the end of the first piece, which is thus no longer than kHelpWrap, and the
  // two pieces together give the line unchanged. Without a blank the word itself is cut.
  const size_t cut = blank == std::string_view::npos ? kHelpWrap : blank + 1;
  return {std::string(line.substr(0, cut)), std::string(line.substr(cut))};
}

bool ShowHelpTopic(Vorn& v, std::istream& file, int topic) {
  // The whole line must equal this, so topic 1 does not stop at "#TOPIC12".
  const std::string marker = std::string(kTopicMark) + std::to_string(topic);
  bool not_found = true;
  std::string line;
  for (;;) {
    bool found = false;
    while (!found && ReadHelpLine(file, line)) found = line == marker;
    // True means the marker never turned up. Once a topic has been shown the search goes on for
    // further sections with the same marker, and the end of the file then gives false.
    if (!found) return not_found;
    not_found = false;
    // The line that ends a topic is not itself compared with the marker: the search goes on
    // after it.
    while (ReadHelpLine(file, line) && line.find(kTopicMark) == std::string::npos)
      if (!ShowHelpLine(v, line)) return false;
  }
}

bool PausePage(Vorn& v) {
  PrintMarkup(v, R"(\02Press any key to continue...)");
  if (ReadAnswerKey(v) == kKeyEsc) return false;
  // Removes the prompt so that the next help line takes its place; after Esc it is left standing.
  ClearCurrentLine(v);
  return true;
}

}  // namespace vorn
