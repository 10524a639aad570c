// The folders the program's own files come from when the current folder has none.
#pragma once

#include <filesystem>
#include <vector>

namespace vorn {

// Beside the running binary (a build tree puts VORN.HLP there), then the data folder that
// installing fills (VORN_DATA_DIR, fixed when the program is built).
std::vector<std::filesystem::path> ProgramDataDirs();

}  // namespace vorn
