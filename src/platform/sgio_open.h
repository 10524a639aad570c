// Opening the disks for the SG_IO bus: each is checked and opened read-only and exclusively,
// or refused with one sentence that says what is wrong.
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
