// SPDX-License-Identifier: GPL-2.0-or-later
// The exit statuses of a headless run, as scripts and service managers read them.
#pragma once

namespace vorn {

inline constexpr int kExitClean = 0;         // every block fast enough; the drive reports healthy
inline constexpr int kExitProblem = 1;       // a block failed or was too slow; a threshold exceeded
inline constexpr int kExitTrouble = 2;       // a bad command line, no such device, a device error
inline constexpr int kExitSignalBase = 128;  // + the signal that ended the run (130, 143)

}  // namespace vorn
