// SPDX-License-Identifier: GPL-2.0-or-later
// Which file a path names: symbolic links followed, hard links told by device and inode.
#pragma once

#include <filesystem>

namespace vorn {

// The file a path ends at: symbolic links followed (even to a file not yet there), then the
// path made absolute and plain.
std::filesystem::path Resolved(std::filesystem::path p);
// Both paths name one file: the same resolved path, or one inode under two names.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vorn
