// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/builtin_terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Compiled terminal descriptions are looked up by name in the program itself, and an unknown name
// gives an empty entry. BuiltinTerminfoFolder writes one such entry to disk and points TERMINFO at
// it for as long as the object lives.
TEST(BuiltinTerminfo, HoldsTheConsolesAndEmulatorsOfARescueSystem) {
  for (const char* name : {"linux", "vt100", "vt220", "xterm", "screen", "tmux"}) {
    const auto entry = BuiltinTerminfoEntry(name);
    // A compiled entry starts with its magic number (legacy or extended-number format).
    ASSERT_GE(entry.size(), 12u) << name;
    EXPECT_TRUE((entry[0] == 0x1A && entry[1] == 0x01) || (entry[0] == 0x1E && entry[1] == 0x02))
        << name;
  }
  EXPECT_TRUE(BuiltinTerminfoEntry("no-such-terminal").empty());
}

TEST(BuiltinTerminfo, FolderHoldsTheEntryWhileItLivesAndLeavesNothing) {
  setenv("TERMINFO", "/somewhere/else", 1);
  std::filesystem::path folder;
  {
    const BuiltinTerminfoFolder builtin("vt220");
    ASSERT_TRUE(builtin.ok());
    folder = getenv("TERMINFO");
    // Terminfo files lie in a subfolder named after the first letter of the terminal.
    std::ifstream in(folder / "v" / "vt220", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto entry = BuiltinTerminfoEntry("vt220");
    EXPECT_EQ(bytes, std::vector<uint8_t>(entry.begin(), entry.end()));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The destructor must put back the caller's value, not just unset the variable.
  EXPECT_STREQ(getenv("TERMINFO"), "/somewhere/else");
  unsetenv("TERMINFO");
  EXPECT_FALSE(BuiltinTerminfoFolder("no-such-terminal").ok());
  EXPECT_FALSE(BuiltinTerminfoFolder("../vt100").ok());
  // Folders that failed to build must leave an unset TERMINFO unset.
  EXPECT_EQ(getenv("TERMINFO"), nullptr);
}

}  // namespace
}  // namespace vorn
