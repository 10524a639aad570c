// SPDX-License-Identifier: GPL-2.0-or-later
// What the feature commands' scenarios share beyond the bench fixture: ID's rows and HPA's
// poll count.
#pragma once

#include <cstdint>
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

// READ VERIFY SECTORS of LBA 0 written straight to the registers: the drive's own answer.
inline bool DriveReads(BenchScenario& s) {
  for (auto [port, value] : {std::pair<uint16_t, uint8_t>{0x1F2, 1},
                             {0x1F3, 0},
                             {0x1F4, 0},
                             {0x1F5, 0},
                             {0x1F6, 0xE0},
                             {0x1F7, 0x40}})
    s.trace.Out8(port, value);
  for (int i = 0; i < 100000 && (s.trace.In8(0x1F7) & 0x80); ++i) s.h.clock.AdvanceUs(100);
  return !(s.trace.In8(0x1F7) & 0x01);
}

}  // namespace vorn::test
