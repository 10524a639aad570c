// SPDX-License-Identifier: GPL-2.0-or-later
// The system's whole context: one context that every routine takes first. It extends the
// device layer's context (DeviceContext, itself a Console) with the records of the shell and
// the commands; a routine of a lower layer takes the part it knows.
#pragma once

#include <filesystem>

#include "device/bus_description.h"
#include "device/device_context.h"
#include "scan/scan_settings.h"
#include "scan/scan_state.h"
#include "shell/shell_state.h"
#include "smart/smart_settings.h"

namespace vorn {

struct Vorn : DeviceContext {
  explicit Vorn(Machine& machine, std::filesystem::path directory = ".")
      : DeviceContext(machine, std::move(directory)) {}

  // The bus the machine runs on, as reports name it.
  BusDescription bus_info;
  ShellState shell;
  ScanSettings scan_settings;
  ScanState scan;
  SmartSettings smart;
};

}  // namespace vorn
