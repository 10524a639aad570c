// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <system_error>

namespace vorn::test {

// Creates a uniquely named folder for a test and removes it with its contents on destruction.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
  // Taken only now, because mkdtemp writes the final name over the X characters in place.
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vorn::test
