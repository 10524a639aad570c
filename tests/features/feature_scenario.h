// SPDX-License-Identifier: GPL-2.0-or-later
// What the feature commands' scenarios share beyond the bench fixture: ID's rows and HPA's
// poll count.
#pragma once

#include <regex>
#include <string>
#include <string_view>

#include "support/bench_scenario.h"

namespace vorn::test {

// Runs ID and returns its row that starts with `start`, or an empty text.
inline std::string IdRow(BenchScenario& s, std::string_view start) {
  s.h.Command("id");
  for (int row = 3; row <= 24; ++row)
    if (s.h.Row(row).starts_with(start)) return s.h.Row(row);
  return {};
}

// The poll count of HPA's TIME= report as "n": it follows the drive's timing.
inline std::string PollCountHidden(const std::string& rows) {
  return std::regex_replace(rows, std::regex("TIME=[0-9]+/"), "TIME=n/");
}

}  // namespace vorn::test
