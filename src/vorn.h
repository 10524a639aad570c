// The system's whole state: one context that every routine takes first. The console toolkit
// sees only its own part of it (Console).
#pragma once

#include <filesystem>
#include <vector>

#include "console/console.h"
#include "device/bus_description.h"
#include "device/current_device.h"
#include "device/drive_info.h"
#include "device/machine.h"
#include "device/status_flags.h"
#include "scan/scan_settings.h"
#include "scan/scan_state.h"
#include "shell/shell_state.h"

namespace vorn {

struct Vorn : Console {
  explicit Vorn(Machine& machine, std::filesystem::path directory = ".")
      : Console(machine.console, machine.keys, machine.clock),
        m(machine),
        dir(std::move(directory)) {}

  Machine& m;
  // Files of the current directory (vorn.cfg, vorn.log, ...) are resolved against this.
  std::filesystem::path dir;
  // Where the program's own files (VORN.HLP) are found when `dir` has none: beside the
  // binary, then the installed data folder. Empty in tests.
  std::vector<std::filesystem::path> data_dirs;

  // The bus the machine runs on, as reports name it.
  BusDescription bus_info;
  ShellState shell;
  StatusFlags flags;
  CurrentDevice dev;
  DriveInfo drive;
  ScanSettings scan_settings;
  ScanState scan;

  std::filesystem::path File(std::string_view name) const { return dir / name; }
};

}  // namespace vorn
