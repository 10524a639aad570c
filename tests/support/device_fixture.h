// A Vorn on a virtual machine with a recorded bus, a scripted keyboard and a temporary folder.
#include <gtest/gtest.h>

#pragma once

#include "console/text_console.h"
#include "platform/virtual_machine.h"
#include "support/shell_harness.h"
#include "vorn.h"

namespace vorn::test {

struct VirtualVorn {
  explicit VirtualVorn(PortBus* inner = nullptr) : bus(inner) {
    keys.SetExhaustedHandler([] { FAIL() << "the test ran out of scripted keys"; });
  }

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
