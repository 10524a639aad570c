// What the feature commands' scenarios share: the end of the command area's output and the
// commands the drive was given.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/device_harness.h"

namespace vorn::test {

// The last `n` rows up to and including the prompt the command ended with, one "\n" after
// each.
inline std::string LastRows(const BenchScenario& s, int n) {
  int prompt = 24;
  while (prompt > 3 && s.h.Row(prompt) != "VORN>") --prompt;
  return s.Rows(prompt - n + 1, prompt);
}

// Runs `command` with `answers` typed once it has had `after_us` of virtual time: the waits of
// the identification before a question take (and drop) any key typed ahead.
inline void CommandWithAnswers(BenchScenario& s, std::string_view command, std::string_view answers,
                               uint64_t after_us = 3'000'000) {
  s.h.Type(command);
  s.h.Key(kEnter);
  s.h.Type(answers, s.h.clock.NowUs() + after_us);
  s.h.Run();
}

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

// The values written to the command register at `port`, in order.
inline std::vector<uint8_t> Commands(const RecordingBus& trace, uint16_t port = 0x1F7) {
  std::vector<uint8_t> commands;
  for (const auto& [p, value] : trace.Writes())
    if (p == port) commands.push_back(static_cast<uint8_t>(value));
  return commands;
}

}  // namespace vorn::test
