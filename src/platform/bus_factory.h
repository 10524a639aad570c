// SPDX-License-Identifier: GPL-2.0-or-later
// Chooses and builds the port bus the platform flags ask for.
#pragma once

#include <memory>
#include <string>

#include "device/bus_description.h"
#include "device/machine.h"
#include "device/reserved_files.h"
#include "platform/options.h"

namespace vorn {

// The simulated bench unless told otherwise: --bench FILE, else ./vorn-bench.toml when
// present, else the built-in bench. --trace wraps whatever bus was chosen (its file is
// written from the first port access on). On failure
// returns null with `error` set ("FILE:LINE: what is wrong" for a bench file); nothing on
// disk has been created or changed then.
// `reserved`, when given, receives the files the bus itself uses (the bench file and every file
// of its drives), which no command may write over; the trace file is refused there too.
std::unique_ptr<PortBus> MakeBus(const Options& options, Clock& clock, std::string& error,
                                 ReservedFiles* reserved = nullptr);
// The bus MakeBus builds for these options, as reports name it.
BusDescription DescribeBus(const Options& options);
// The built-in simulated bench as TOML (--print-bench); read back with --bench it gives the
// same bench.
std::string DefaultBenchText();

}  // namespace vorn
