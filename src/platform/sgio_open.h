// SPDX-License-Identifier: GPL-2.0-or-later
// Opening the disks for the SG_IO bus: each is checked and its block device opened read-only
// and exclusively for the whole run, or refused with one sentence that says what is wrong.
// Commands go to the disk's sg node, open read-write for the sg driver's asynchronous
// interface; a disk without one (the sg module not loaded) takes them on the block device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/machine.h"
#include "platform/options.h"
#include "platform/sgio_transport.h"

namespace vorn {

std::unique_ptr<PortBus> OpenSgioBus(const std::vector<SgioDevice>& devices, std::string& error);

// Whether the disk behind `transport` takes ATA commands: it answers IDENTIFY DEVICE through
// ATA PASS-THROUGH (16), or (12) where a bridge refuses (16), with data and without an error.
// A SCSI disk, or a USB bridge without SAT, refuses both or answers nothing useful.
bool AnswersAtaIdentify(SgioTransport& transport);

}  // namespace vorn
