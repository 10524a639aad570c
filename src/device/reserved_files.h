// SPDX-License-Identifier: GPL-2.0-or-later
// Files that belong to the machine VORN runs on: the simulated bench's file and its drives'
// images, dumps, state and lock files. No command writes its output there, whether the user
// names such a file directly, through a symbolic link, or by a hard link.
#pragma once

#include <filesystem>
#include <vector>

namespace vorn {

struct ReservedFiles {
  std::vector<std::filesystem::path> paths;

  // `path` names one of them: the same file once links are followed, or the same inode.
  bool Holds(const std::filesystem::path& path) const;
  // The open file `fd` is one of them (a hard link that a path check cannot see).
  bool HoldsOpen(int fd) const;
};

}  // namespace vorn
