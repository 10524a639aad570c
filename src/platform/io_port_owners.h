// SPDX-License-Identifier: GPL-2.0-or-later
// Who holds the ATA ports according to /proc/ioports: a kernel driver bound to a controller
// would fight with raw port I/O over every register, so the raw-port bus refuses to start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct IoPortRegion {
  uint16_t first = 0, last = 0;
  std::string name;
  std::string parent;  // the enclosing region's name ("" at the top level)
};

std::vector<IoPortRegion> ParseIoPorts(std::string_view text);

struct PortHolder {
  uint16_t first = 0, last = 0;
  std::string driver;
  std::string pci_device;  // "0000:00:01.1" when the driver sits under a PCI device
};

// The first region that a driver (not a PCI reservation or bus window) holds inside one of
// the ranges [first, last].
std::optional<PortHolder> FindDriverOnPorts(
    const std::vector<IoPortRegion>& regions,
    const std::vector<std::pair<uint16_t, uint16_t>>& ranges);

// "Ports 01F0-01F7 are held by the kernel driver ata_piix ..." with how to unbind it.
std::string DescribeHolder(const PortHolder& holder);

// One sentence for an ioperm failure: missing kernel option, lockdown, a root without the
// capability, or not root.
std::string DescribePortPermissionError(int err, bool root, bool raw_io_capable);

}  // namespace vorn
