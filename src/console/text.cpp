// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/text.h"

#include <algorithm>
#include <limits>

#include "console/console.h"

namespace vorn {

// Builds the pieces of messages and reads typed numbers. The time texts are put together from
// two-digit fields, and the padding routines only ever add blanks, so no text is cut. Both number
// readers share ParseNumber and differ only in the range they pass; a text that is not wholly a
// number in that range gives nullopt, never a partial value.
std::string IntToText(int64_t value) {
  return std::to_string(value);
}

std::string TwoDigitText(uint16_t value) {
  std::string s = std::to_string(value);
  // Only a single digit is padded; 100 stays "100".
  return s.size() == 1 ? "0" + s : s;
}

std::string TimeText(const TimeOfDay& time) {
  return TwoDigitText(time.hour) + ":" + TwoDigitText(time.minute) + ":" +
         TwoDigitText(time.second) + "." + TwoDigitText(time.hundredths);
}

std::string TimeText(Console& c) {
  return TimeText(c.time().Time());
}

std::string RightAligned(std::string_view text, size_t width) {
  std::string s(text);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string CenterText(std::string_view text, uint8_t width) {
  const int length = static_cast<int>(text.size());
  if (length >= int{width} - 1) return std::string(text);
  // Ten characters in a width of 40 get 16 leading blanks. A text two short of the width gets two
  // and ends exactly at it.
  return std::string(static_cast<size_t>((width - length) / 2 + 1), ' ') + std::string(text);
}

namespace {

// Returns -1 for a character that is no digit in this base, so letters count only after "$".
int DigitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d;
}

// Blanks, a sign, "$" for hexadecimal, then digits and nothing else; nullopt when the value
// lies outside most_negative to most_positive.
std::optional<int64_t> ParseNumber(std::string_view text, int64_t most_negative,
                                   int64_t most_positive) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') base = 16, ++i;
  // Nothing is left after the blanks, sign or "$": an empty text, "-" and "$" are not numbers,
  // rather than 0.
  if (i == text.size()) return std::nullopt;
  // Anything beyond the larger magnitude stops the scan early, long before 64 bits overflow.
  const int64_t limit = std::max(-most_negative, most_positive);
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) return std::nullopt;
    magnitude = magnitude * base + d;
    // Checked after each digit, so the next multiplication starts from at most the limit, and
    // leading zeros do no harm.
    if (magnitude > limit) return std::nullopt;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  // The limit is the larger side of the range, so the sign still matters: for 32 bits, 2147483648
  // passes the loop but is valid only as -2147483648.
  if (value > most_positive || value < most_negative) return std::nullopt;
  return value;
}

}  // namespace

// Hexadecimal is read as a magnitude, not a bit pattern: "$FFFFFFFF" is 4294967295 and gives
// nullopt, not -1.
std::optional<int32_t> TextToInt(std::string_view text) {
  const auto value =
      ParseNumber(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

// Negative numbers in range are returned as they are, so a caller that needs a real sector must
// check the sign too.
std::optional<int64_t> TextToSector(std::string_view text) {
  return ParseNumber(text, -kMaxSectorNumber, kMaxSectorNumber);
}

std::string UpperCaseText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace vorn
