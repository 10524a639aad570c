// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/reserved_files.h"

#include <sys/stat.h>

#include <algorithm>

#include "device/file_identity.h"

namespace vorn {

// Tests a path or an already open descriptor against the listed files, by SameFile for a path and
// by device and inode for a descriptor.
bool ReservedFiles::Holds(const std::filesystem::path& path) const {
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::filesystem::path& p) { return SameFile(p, path); });
}

bool ReservedFiles::HoldsOpen(int fd) const {
  struct stat open {};
  if (::fstat(fd, &open) != 0) return false;
  return std::any_of(paths.begin(), paths.end(), [&](const std::filesystem::path& p) {
    struct stat named {};
    // A listed path that stat cannot reach counts as no match. Inode numbers repeat between file
    // systems, so the device must agree too.
    return ::stat(p.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
  });
}

}  // namespace vorn
