// SPDX-License-Identifier: GPL-2.0-or-later
// The data phase of PIO commands: waiting for the drive to ask for or offer a sector, moving
// its 256 words through the data register, and waiting for the drive to finish with it.
#pragma once

#include <cstdint>
#include <span>

#include "device/waits.h"

namespace vorn {

struct DeviceContext;

inline constexpr size_t kSectorWords = 256;

// Data-register words in order, first word first, through the bus's string transfer: one
// port access per word.
void ReadDataWords(DeviceContext& v, std::span<uint16_t> words);
void WriteDataWords(DeviceContext& v, std::span<const uint16_t> words);

// Polls every 10 ms, without selecting the device, until the drive raises DRQ. Bounded: ERR
// with BSY clear ends it with DeviceError (such a command will not raise DRQ any more), Esc
// ends it with UserBreak once it has lasted a second (so that a key typed while a working
// drive moves data waits for the block's end), and `limit` polls end it with TimeOut.
WaitReply WaitSectorRequest(DeviceContext& v, int32_t limit);
// Polls the same way until BSY clears; RefreshIndicators first when `select`.
WaitReply WaitSectorDone(DeviceContext& v, int32_t limit, bool select = false);

// After a command broken off in its wait (Esc, or the time-out) the drive may still be busy
// with it or asking for data: a next command would be written over it, and a drive may refuse
// it. When the status shows BSY or DRQ, a soft reset ends the command (SRST held 10 ms, then
// up to 30 s for BSY to clear). True when a reset was needed.
bool EndBrokenCommand(DeviceContext& v);

// The remapper's data phase: while the drive holds DRQ or BSY, one transfer and three
// refreshes without selecting. A drain reads the data register a byte at a time and throws
// the bytes away; a fill writes `word` each time. False when the drive never lets go.
bool DrainDataPhase(DeviceContext& v);
bool FillDataPhase(DeviceContext& v, uint16_t word);

}  // namespace vorn
