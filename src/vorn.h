// The system's whole state: one context that every routine takes first.
#pragma once

#include <filesystem>

#include "device/current_device.h"
#include "device/drive_info.h"
#include "device/machine.h"
#include "platform/text_console.h"
#include "scan/scan_settings.h"
#include "scan/scan_state.h"
#include "shell/shell_state.h"
#include "shell/status_flags.h"

namespace vorn {

struct Vorn {
  explicit Vorn(Machine& machine, std::filesystem::path directory = ".")
      : m(machine), dir(std::move(directory)) {}

  Machine& m;
  // Files of the current directory (vorn.cfg, vorn.log, ...) are resolved against this.
  std::filesystem::path dir;

  ShellState shell;
  SavedCursor saved_cursor;
  ClockState clock;
  StatusFlags flags;
  CurrentDevice dev;
  DriveInfo drive;
  ScanSettings scan_settings;
  ScanState scan;

  TextConsole& con() { return m.console; }
  std::filesystem::path File(std::string_view name) const { return dir / name; }
};

}  // namespace vorn
