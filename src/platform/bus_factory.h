// The port bus the platform flags ask for.
#pragma once

#include <memory>
#include <string>

#include "device/machine.h"
#include "platform/options.h"

namespace vorn {

// nullptr with `error` set when the bus cannot be had.
std::unique_ptr<PortBus> MakeBus(const Options& options, std::string& error);

}  // namespace vorn
