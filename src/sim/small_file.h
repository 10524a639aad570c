// SPDX-License-Identifier: GPL-2.0-or-later
// Files the bench reads whole (the bench file, identify dumps, state files): opened without
// blocking, taken only when they are regular files and never read past a size limit, so that
// a FIFO, a device or a huge file gets a message instead of a hang or exhausted memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vorn::sim {

enum class SmallFile { kRead, kMissing, kNotRegular, kTooLarge, kUnreadable };

SmallFile ReadSmallFile(const std::filesystem::path& file, size_t limit, std::string& data);
// What went wrong, to follow the file's name: "is not a regular file", ...
std::string SmallFileProblem(SmallFile result, size_t limit);

}  // namespace vorn::sim
