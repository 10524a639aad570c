// Texts that several commands print, fixed for the whole run.
#pragma once

#include <string_view>

#include "console/cp866.h"

namespace vorn {

inline constexpr std::string_view kPromptText = "VORN>";
inline constexpr std::string_view kEraseQuestion = "■ Do you wanna ERASE DISK? (y/N)"_cp;
inline constexpr std::string_view kWriteFileQuestion =
    "■ Do you want to write from file to disk? (y/N) "_cp;
inline constexpr std::string_view kDriveNotResponding =
    "! ERROR: Drive not responding or operation cancelled";
// A CHS-only run on a geometry the task file cannot hold: the sector tools and the scan.
inline constexpr std::string_view kChsUnaddressable =
    R"(\12CHS cannot address this drive's geometry (over 16 heads, 255 sectors or 65536 cylinders): nothing done.)";
// Light, medium and dark shade, full block: the surface map's glyphs.
inline constexpr std::string_view kShadeGlyphs = "░▒▓█"_cp;
// Row 25 and the scan log's header; it must end before column 69, where the clock starts.
inline constexpr std::string_view kTagLine =
    " VORN " VORN_VERSION " | ATA disk diagnostics and repair | F2 ID  F4 SCAN";
static_assert(kTagLine.size() <= 68);
// The exit banner, printed on a cleared screen.
inline constexpr std::string_view kBanner =
    R"(\15VORN\07 - low-level diagnostic and repair console for ATA hard disks)";

}  // namespace vorn
