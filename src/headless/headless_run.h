// SPDX-License-Identifier: GPL-2.0-or-later
// A run without the full-screen console (--scan, --id, --smart): the same device operations,
// decoders and scan engine as the console's commands, with results on stdout, progress and
// complaints on stderr, an exit status that says how the drive did, and metrics on request.
#pragma once

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "device/bus_description.h"
#include "device/machine.h"
#include "device/reserved_files.h"
#include "headless/headless_request.h"

namespace vorn {

struct HeadlessSetting {
  PortBus& bus;
  Clock& clock;
  BusDescription bus_info;
  // The bench's own files, which no output may replace (the report, the metrics).
  ReservedFiles reserved;
  std::filesystem::path dir;  // the current folder: the default report folder is in it
  // Set to a signal's number by its handler: the run finishes the block in hand and ends.
  const volatile std::sig_atomic_t& stop;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool err_is_terminal = false;
};

// The exit status (exit_status.h).
int RunHeadless(const HeadlessSetting& setting, const HeadlessRequest& request);

}  // namespace vorn
