// SPDX-License-Identifier: GPL-2.0-or-later
// The folders the program's own files come from when the current folder has none.
#pragma once

#include <filesystem>
#include <vector>

namespace vorn {

// Beside the running binary (a build tree puts VORN.HLP there), then ../share/vorn from it
// (an installed PREFIX/bin/vorn, under any PREFIX or DESTDIR), then the data folder fixed
// when the program was built (VORN_DATA_DIR).
std::vector<std::filesystem::path> ProgramDataDirs();

}  // namespace vorn
