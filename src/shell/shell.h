// The shell: start-up, the main loop with its line editor and hot keys, and the exit sequence.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

struct Vorn;

// Start-up, main loop until EXIT, exit sequence; returns the process exit code.
int RunShell(Vorn& v);

// The pieces of RunShell, for callers that drive the loop themselves (the test harness).
void StartShell(Vorn& v);  // console, start-up screen, device choice, prompt pending
void ShellTurn(Vorn& v);   // one turn of the main loop; never waits
int FinishShell(Vorn& v);  // whole screen cleared, the banner, exit code 0

// Takes one key code into LastKey, or 255 when none is waiting. Never waits.
void PollKey(Vorn& v);
// Cursor to column 1 of its row and clear to the end of the row.
void ClearCurrentLine(Vorn& v);
// Collapses blanks, trims, upper-cases, and splits CommandLine into word and CommandArgument.
void NormalizeCommandLine(Vorn& v);

inline constexpr size_t kCommandLineMax = 40;
inline constexpr size_t kCommandArgumentMax = 255;

}  // namespace vorn
