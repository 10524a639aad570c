// SPDX-License-Identifier: GPL-2.0-or-later
// One sector's data phase for the sector tools, with every wait bounded: ERR with BSY clear
// ends a wait (the drive has ended the command), Esc ends it once it has lasted a second, and
// a drive that neither asks for data nor leaves BSY within 30 s counts as failed.
#pragma once

#include <cstdint>
#include <span>

#include "device/waits.h"

namespace vorn {

struct DeviceContext;

// 30 s in polls of 10 ms: longer than a failing drive's own retries and than the SG_IO bus
// gives a command before it reads back as failed, so that a slow drive is never cut off
// while a dead one cannot hold the tool for ever.
inline constexpr int32_t kSectorWaitPolls = 3000;

// Waits for DRQ without selecting the device, sends the sector's 256 words in one string
// transfer, then waits for BSY to clear (selecting the device at each poll when `select`).
WaitReply SendSector(DeviceContext& v, std::span<const uint16_t> words, bool select);
// Waits for DRQ without selecting the device and takes the sector's 256 words in one string
// transfer. The drive may still be finishing the sector: see WaitSectorDone.
WaitReply ReceiveSector(DeviceContext& v, std::span<uint16_t> words);

}  // namespace vorn
