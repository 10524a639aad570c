/*
 * Builds the virtual machine that device tests run on and turns its screen back into plain text
 * for comparison.
 */
#include "device/device_fixture.h"

#include <unistd.h>
#include <atomic>
#include <cstdlib>

namespace vorn::test {

VirtualVorn::VirtualVorn(PortBus* inner) : bus(inner) {
  // Fails the test when the code under test asks for more keys than were scripted.
  keys.SetExhaustedHandler([] { FAIL() << "the test ran out of scripted keys"; });
  UseCommandArea();
}

void VirtualVorn::UseCommandArea() {
  console.SetWindow(1, 3, 59, 24);
}

std::string VirtualVorn::Row(int row, int first, int last) const {
  std::string text;
  for (int c = first; c <= last; ++c) text += static_cast<char>(console.GetCell(c, row).ch);
  return text;
}

std::string VirtualVorn::CommandArea() const {
  std::string text;
  for (int r = 3; r <= 24; ++r) {
    std::string line = Row(r, 1, 59);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blank rows leave bare line ends. Those at the end are removed below, down to a single one
    // for a blank area.
    text += line + "\n";
  }
  while (text.size() >= 2 && text.ends_with("\n\n")) text.pop_back();
  return text;
}

}  // namespace vorn::test
