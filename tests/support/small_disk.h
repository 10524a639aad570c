// SPDX-License-Identifier: GPL-2.0-or-later
// A tmpfs of a few pages mounted for one test, so that writes meet a disk that is really full.
// Mounting needs root; without it `mounted()` is false and the test skips, saying why.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/shell_harness.h"

namespace vorn::test {

class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes = 64 * 1024);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  // Takes every free block with a filler file: from now on no write needs a new block and
  // succeeds. Blocks that files already hold can still be written over.
  void Fill();

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace vorn::test
