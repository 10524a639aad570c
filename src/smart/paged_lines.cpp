// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/paged_lines.h"

#include "console/markup.h"
#include "console/screen.h"
#include "smart/help_file.h"
#include "vorn.h"

namespace vorn {
namespace {

// Prints a listing line by line and counts its rows, so that Row can hold it for a key before the
// command area is full.
constexpr int kCommandAreaRows = kCommandBottom - kCommandTop + 1;

}  // namespace

void PagedLines::Line(std::string_view markup) {
  PrintMarkup(v, markup);
  LineBreak(v);
  ++rows;
}

bool PagedLines::Row(std::string_view header, std::string_view markup) {
  if (ended) return false;
  if (rows == kCommandAreaRows - 1) {
    if (!PausePage(v)) {
      LineBreak(v);
      ended = true;
      return false;
    }
    rows = 0;  // the prompt's row is cleared and used again
    // The repeated header counts as a row too, so a new page starts with `rows` at 1.
    Line(header);
  }
  Line(markup);
  return true;
}

}  // namespace vorn
