// SPDX-License-Identifier: GPL-2.0-or-later
// Raw x86 port I/O on the five channels' ports (root). Opening checks ioperm for every port
// first, so that no port is touched without permission, and refuses when a kernel driver holds
// the ports. Device control writes always carry nIEN: no one here answers the controller's
// interrupt, and an unanswered line would be shut off by the kernel. A busy wait ends when a
// status read between the poller's polls finds BSY clear.
#pragma once

#include <memory>
#include <string>

#include "device/machine.h"

namespace vorn {

// Gains port access for the five channels and returns the bus, or says in one sentence why
// not (error set, nullptr returned). ioports_path is read to find drivers on the ports.
std::unique_ptr<PortBus> OpenRawPortBus(std::string& error);
std::unique_ptr<PortBus> OpenRawPortBus(std::string& error, const char* ioports_path);

// The raw-port bus over `ports`: the processor's port instructions in a real run, a fake device
// in tests.
std::unique_ptr<PortBus> MakeRawPortBus(std::unique_ptr<PortBus> ports);

}  // namespace vorn
