// SPDX-License-Identifier: GPL-2.0-or-later
// The shell: start-up, the main loop with its line editor and hot keys, and the exit sequence.
#pragma once

namespace vorn {

struct Vorn;

// Start-up, main loop until EXIT, exit sequence; returns the process exit code.
int RunShell(Vorn& v);

// The pieces of RunShell, for callers that drive the loop themselves (the test harness).
void StartShell(Vorn& v);  // console, start-up screen, device choice, prompt pending
void ShellTurn(Vorn& v);   // one turn of the main loop; never waits
int FinishShell(Vorn& v);  // whole screen cleared, the banner, exit code 0

}  // namespace vorn
