// SPDX-License-Identifier: GPL-2.0-or-later
// A small writer of indented JSON: objects, arrays and scalar members in the order given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class JsonOut {
 public:
  // Members of the current object take a key; elements of an array take none.
  JsonOut& Object(std::string_view key = {});
  JsonOut& Array(std::string_view key = {});
  JsonOut& End();
  JsonOut& String(std::string_view key, std::string_view value);
  JsonOut& Int(std::string_view key, int64_t value);
  JsonOut& UInt(std::string_view key, uint64_t value);
  JsonOut& Number(std::string_view key, double value, int decimals);
  JsonOut& Bool(std::string_view key, bool value);
  JsonOut& Null(std::string_view key);
  // The document, with a final line break.
  std::string Text() const { return text_ + "\n"; }

 private:
  void Start(std::string_view key);
  void Open(std::string_view key, char bracket);

  std::string text_;
  struct Level {
    char close;
    bool empty;
  };
  std::vector<Level> levels_;
};

}  // namespace vorn
