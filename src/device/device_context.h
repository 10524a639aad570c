// SPDX-License-Identifier: GPL-2.0-or-later
// The device layer's context: the console toolkit's part, the machine and its selected
// device, the status bits last sampled, what IDENTIFY said, and the folder of VORN's own
// files. The system's whole context (Vorn) extends it, so every device routine takes a Vorn
// as it is, and the device layer never sees a command's records.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "device/current_device.h"
#include "device/drive_info.h"
#include "device/machine.h"
#include "device/reserved_files.h"
#include "device/status_flags.h"

namespace vorn {

struct DeviceContext : Console {
  explicit DeviceContext(Machine& machine, std::filesystem::path directory = ".")
      : Console(machine.console, machine.keys, machine.clock),
        m(machine),
        dir(std::move(directory)) {}

  Machine& m;
  // Files of the current directory (vorn.cfg, vorn.log, ...) are resolved against this.
  std::filesystem::path dir;
  // Where the program's own files (VORN.HLP) are found when `dir` has none: beside the
  // binary, then the installed data folder. Empty in tests.
  std::vector<std::filesystem::path> data_dirs;
  // The files the bus itself uses (a simulated bench's): never a command's output.
  ReservedFiles reserved;

  StatusFlags flags;
  CurrentDevice dev;
  DriveInfo drive;

  std::filesystem::path File(std::string_view name) const { return dir / name; }
};

}  // namespace vorn
