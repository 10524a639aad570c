// SPDX-License-Identifier: GPL-2.0-or-later
// Names for the cases of parameterised tests: stable and readable in `ctest -N`, so that
// `ctest -R` and `--rerun-failed` find them. Give a case struct a `name` and pass
// `CaseName` to INSTANTIATE_TEST_SUITE_P, or build the name from a phrase with TestName.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vorn::test {

// "unknown drive key" -> "UnknownDriveKey", "[\"unc\", \"bbk\"]" -> "UncBbk".
inline std::string TestName(std::string_view phrase) {
  std::string name;
  bool word_start = true;
  for (const char c : phrase) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = false;
  }
  return name;
}

// The generator for a case struct with a `name` field.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& c) const {
    return std::string(c.param.name);
  }
};

}  // namespace vorn::test
