// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/file_identity.h"

#include <sys/stat.h>

#include <system_error>

namespace vorn {

// Decides whether two paths name one file, comparing resolved names first and then device and
// inode.
std::filesystem::path Resolved(std::filesystem::path p) {
  std::error_code ec;
  // The hop limit ends a loop of links. Following them by hand also reaches the name behind a
  // dangling link.
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    // A relative target counts from the link's own folder: /a/x pointing to ../b gives /a/../b.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const std::filesystem::path plain = std::filesystem::weakly_canonical(p, ec);
  return ec ? std::filesystem::absolute(p, ec).lexically_normal() : plain;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (Resolved(a) == Resolved(b)) return true;
  struct stat sa = {};  // hard links
  struct stat sb = {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace vorn
