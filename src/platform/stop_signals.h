// SPDX-License-Identifier: GPL-2.0-or-later
// SIGINT, SIGTERM and SIGHUP asking a headless run to stop: the first one is noted (the run
// finishes the block in hand and writes its report), a second one ends the process at once.
// A SIGHUP that the caller ignored (nohup) stays ignored.
#pragma once

#include <csignal>

namespace vorn {

// The flag the handlers set to the signal's number; 0 until one came.
const volatile std::sig_atomic_t& CatchStopSignals();

}  // namespace vorn
