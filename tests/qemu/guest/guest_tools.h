// SPDX-License-Identifier: GPL-2.0-or-later
// VORN's sector tools (TOF, FF, ERASE), timed on a real bus in the guest, and the floor under
// them: a bare loop of the same ATA commands with the same sectors a command on the same bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/machine.h"

namespace vorn::guest {

// Verify is the scan's command, for the floor only: VORN's scan is timed by --scan.
enum class SectorTool : uint8_t { Tof, Ff, Erase, Verify };

std::optional<SectorTool> ParseSectorTool(std::string_view name);
const char* SectorToolName(SectorTool tool);
// Sectors a command: one for TOF and FF, 255 for ERASE in LBA mode and for the scan's verify.
uint8_t SectorsPerCommand(SectorTool tool);

// The command as a user runs it, its questions answered from a script: `file` is TOF's
// destination or FF's source. The time runs from the confirming Enter to the end of the
// command. The screen goes to the console, or to `screen_to` when not empty (/dev/null: its
// share of the time). False, with the reason on stderr, when the console is no terminal or
// the run did not end with every sector moved.
bool TimeSectorTool(PortBus& bus, int number, SectorTool tool, int32_t first, int32_t last,
                    const std::string& file, const std::string& screen_to, double& seconds);

// The same commands in the tightest loop: one SG_IO ioctl each on the disk or sg node
// `sgio_path` (VORN's transport sends these commands the same way), or, with an empty path,
// the port sequence on device `number` (the ports already granted). FF's commands carry the
// sectors of `source`, read before the clock starts; no other file I/O.
bool TimeFloor(int number, SectorTool tool, int32_t first, int32_t last,
               const std::string& sgio_path, const std::string& source, double& seconds);

}  // namespace vorn::guest
