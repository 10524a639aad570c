// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/json_out.h"

#include <cmath>
#include <cstdio>

#include "report/report_text.h"

namespace vorn {

// Builds an indented JSON text by appending to one string, with a stack of open brackets for
// nesting. Each value method calls Start for the comma, line break, indent and key, then appends
// its value. Open pushes the closing bracket and End pops it, so every Object or Array needs one
// matching End, in reverse order of opening.
void JsonOut::Start(std::string_view key) {
  if (!levels_.empty()) {
    if (!levels_.back().empty) text_ += ',';
    levels_.back().empty = false;
    text_ += '\n';
    text_.append(2 * levels_.size(), ' ');
  }
  if (!key.empty()) text_ += JsonString(key) + ": ";
}

void JsonOut::Open(std::string_view key, char bracket) {
  Start(key);
  text_ += bracket;
  // Pushed only after Start, so the bracket's own line is indented by the outer depth and its
  // members two spaces deeper.
  levels_.push_back({bracket == '{' ? '}' : ']', true});
}

JsonOut& JsonOut::Object(std::string_view key) {
  Open(key, '{');
  return *this;
}

JsonOut& JsonOut::Array(std::string_view key) {
  Open(key, '[');
  return *this;
}

JsonOut& JsonOut::End() {
  // Needs an open level, as back() on an empty vector is undefined. An empty container closes on
  // the same line, as {} or [].
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty) {
    text_ += '\n';
    text_.append(2 * levels_.size(), ' ');
  }
  text_ += level.close;
  return *this;
}

JsonOut& JsonOut::String(std::string_view key, std::string_view value) {
  Start(key);
  text_ += JsonString(value);
  return *this;
}

JsonOut& JsonOut::Int(std::string_view key, int64_t value) {
  Start(key);
  text_ += std::to_string(value);
  return *this;
}

JsonOut& JsonOut::UInt(std::string_view key, uint64_t value) {
  Start(key);
  text_ += std::to_string(value);
  return *this;
}

JsonOut& JsonOut::Number(std::string_view key, double value, int decimals) {
  Start(key);
  // JSON has no NaN or infinity, so these are written as 0.
  if (!std::isfinite(value)) value = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  text_ += text;
  return *this;
}

JsonOut& JsonOut::Bool(std::string_view key, bool value) {
  Start(key);
  text_ += value ? "true" : "false";
  return *this;
}

JsonOut& JsonOut::Null(std::string_view key) {
  Start(key);
  text_ += "null";
  return *this;
}

}  // namespace vorn
