// The bus the platform flags choose: the simulated bench, raw ports or SG_IO disks.
#pragma once

#include <memory>
#include <string>

#include "device/machine.h"
#include "platform/options.h"

namespace vorn {

// nullptr with a one-sentence `error` when the bus cannot be had (main exits with status 2).
std::unique_ptr<PortBus> MakeBus(const Options& options, std::string& error);

}  // namespace vorn
