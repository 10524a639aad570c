// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/capabilities.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace vorn {

// CAP_SYS_RAWIO is bit 17 of the effective set that /proc/self/status shows in hex.
bool HasRawIoCapability() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("CapEff:")) continue;
    try {
      return (std::stoull(line.substr(7), nullptr, 16) >> 17) & 1;
    } catch (...) {
      return false;
    }
  }
  return false;
}

}  // namespace vorn
