// SPDX-License-Identifier: GPL-2.0-or-later
// What limits the read scan over SG_IO: one 255-sector READ SECTORS EXT pass-through in the
// PIO data-in protocol, as the read scan sends it, against READ DMA EXT in the DMA protocol,
// timed on one disk; and on a disk with an injected read error, whether both deliver the same
// data and what each returns for a block holding the error: status, error and LBA.
#pragma once

#include <cstdint>
#include <string>

namespace vorn::guest {

// Prints "PROBE ..." lines; `error_disk` empty skips the error part. False when a command
// could not be sent.
bool RunReadProbe(const std::string& disk, int commands, const std::string& error_disk,
                  uint32_t error_block);

}  // namespace vorn::guest
