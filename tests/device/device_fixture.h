// A Vorn on a virtual machine with a recorded bus, a scripted keyboard and a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/channels.h"
#include "platform/text_console.h"
#include "platform/virtual_machine.h"
#include "support/shell_harness.h"
#include "vorn.h"

namespace vorn::test {

struct VirtualVorn {
  explicit VirtualVorn(PortBus* inner = nullptr);

  // The text of a screen row (1-25), or of columns first..last of it.
  std::string Row(int row, int first = 1, int last = 80) const;
  uint8_t Attr(int column, int row) const { return console.GetCell(column, row).attr; }
  // All text of the command area's rows, trailing blanks removed, one line per row.
  std::string CommandArea() const;
  void UseCommandArea();

  TempDir dir;
  VirtualClock clock;
  ScriptedKeyboard keys{clock};
  RecordingSpeaker speaker{clock};
  TextConsole console;
  RecordingBus bus;
  Machine machine{bus, clock, keys, speaker, console};
  Vorn v{machine, dir.path()};
};

}  // namespace vorn::test
