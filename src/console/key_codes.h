// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard's codes as the system reads them: plain keys as bytes, extended keys as 0
// followed by the scan code below.
#pragma once

#include <cstdint>

namespace vorn {

// The first code of an extended key, which its scan code follows.
inline constexpr uint8_t kKeyExtended = 0;
inline constexpr uint8_t kKeyCtrlC = 3, kKeyBackspace = 8, kKeyCtrlEnter = 10, kKeyEnter = 13,
                         kKeyEsc = 27, kKeySpace = 32, kKeyCtrlBackspace = 127;
// Ctrl-G, and what the terminal's keys give for a character outside CP866: a line being typed
// never takes it, and answers with the bell.
inline constexpr uint8_t kKeyRefused = 7;

namespace scan_codes {
inline constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F;
inline constexpr uint8_t kShiftF3 = 0x56, kShiftF4 = 0x57, kAltX = 0x2D;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                         kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kInsert = 0x52, kDelete = 0x53;
}  // namespace scan_codes

}  // namespace vorn
