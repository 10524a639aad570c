// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/data_dirs.h"

#include <system_error>

namespace vorn {

std::vector<std::filesystem::path> ProgramDataDirs() {
  std::vector<std::filesystem::path> dirs;
  std::error_code ec;
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && binary.has_parent_path()) {
    dirs.push_back(binary.parent_path());
    // PREFIX/sbin/vorn finds PREFIX/share/vorn, whatever the prefix and wherever it was staged.
    dirs.push_back((binary.parent_path().parent_path() / "share" / "vorn").lexically_normal());
  }
#ifdef VORN_DATA_DIR
  dirs.emplace_back(VORN_DATA_DIR);
#endif
  return dirs;
}

}  // namespace vorn
