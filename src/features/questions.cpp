// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/questions.h"

#include <optional>
#include <string>

#include "console/line_input.h"
#include "console/markup.h"
#include "console/text.h"
#include "device/indicators.h"
#include "vorn.h"

namespace vorn {
namespace {

// Longer than any answer these questions take; the rest of a line is ignored.
constexpr size_t kAnswerChars = 40;

std::string AskLine(Vorn& v, std::string_view question) {
  v.con().Write(question);
  return ReadLine(v, kAnswerChars);
}

}  // namespace

bool AskYesNoKey(Vorn& v, std::string_view question) {
  return AskYesNo(v, question, [&] { RefreshIndicators(v); });
}

char AskFirstChar(Vorn& v, std::string_view question, std::string_view choices, bool upper_case) {
  for (;;) {
    const std::string line = AskLine(v, question);
    // Looked at before the line itself, so once the input has ended even a valid line is dropped
    // for the last choice; AskSectorNumber does it the other way round and still takes a valid
    // number.
    if (v.keys().InputEnded()) return choices.back();
    // An empty line has no first character for the next step to test, so the question is asked
    // again.
    if (line.empty()) continue;
    const char first = upper_case ? UpperCaseText(line.substr(0, 1))[0] : line[0];
    if (choices.find(first) != std::string_view::npos) return first;
  }
}

int32_t AskNumber(Vorn& v, std::string_view question, int32_t low, int32_t high) {
  // The cast loses nothing: the result lies from low to high, both of them 32-bit values.
  return static_cast<int32_t>(AskSectorNumber(v, question, low, high));
}

int64_t AskSectorNumber(Vorn& v, std::string_view question, int64_t low, int64_t high) {
  for (;;) {
    v.con().Write(question);
    const TypedLine line = ReadTypedLine(v, kAnswerChars);
    // A line that is too long counts as no number at all, rather than being judged by whatever
    // part of it was kept.
    const std::optional<int64_t> n = line.too_long ? std::nullopt : TextToSector(line.text);
    if (n && *n >= low && *n <= high) return *n;
    if (v.keys().InputEnded()) return low;
  }
}

}  // namespace vorn
