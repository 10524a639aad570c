// SPDX-License-Identifier: GPL-2.0-or-later
// The listings of SMART ATTR, HEALTH, ERRLOG and TESTLOG, paged on the command area: a page
// ends one row short of the area, where the page prompt goes, and a table's header comes
// again at the top of each new page.
#pragma once

#include <string_view>

namespace vorn {

struct Vorn;

struct PagedLines {
  Vorn& v;
  // The SMART command's heading has already taken the command line's row, a blank row and
  // its own.
  int rows = 3;
  bool ended = false;  // Esc at a page prompt: nothing more is listed

  void Line(std::string_view markup);
  // A row of a table under `header`; false (and nothing printed) once Esc ended the listing.
  bool Row(std::string_view header, std::string_view markup);
};

}  // namespace vorn
