// Opening the disks for the SG_IO bus: each is checked and opened read-only and exclusively,
// or refused with one sentence that says what is wrong.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/machine.h"
#include "platform/options.h"

namespace vorn {

std::unique_ptr<PortBus> OpenSgioBus(const std::vector<SgioDevice>& devices, std::string& error);

}  // namespace vorn
