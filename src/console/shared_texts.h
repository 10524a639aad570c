// SPDX-License-Identifier: GPL-2.0-or-later
// The tag line, which both the start-up screen and the scan log print.
#pragma once

#include <string_view>

namespace vorn {

// A CHS-only run on a geometry the task file cannot hold: the sector tools and the scan.
inline constexpr std::string_view kChsUnaddressable =
    R"(\12CHS cannot address this drive's geometry (over 16 heads, 255 sectors or 65536 cylinders): nothing done.)";
// Row 25 and the scan log's header; it must end before column 69, where the clock starts.
inline constexpr std::string_view kTagLine =
    " VORN " VORN_VERSION " | ATA disk diagnostics and repair | F2 ID  F4 SCAN";
static_assert(kTagLine.size() <= 68);

}  // namespace vorn
