// The commands that belong to the shell itself.
#pragma once

namespace vorn {

struct Vorn;

void RunExitCommand(Vorn& v);  // EXIT: the loop ends after this turn
void RunClsCommand(Vorn& v);   // CLS: clears the command area only
void RunCopyCommand(Vorn& v);  // COPY and C: the unit is retired; says so

}  // namespace vorn
