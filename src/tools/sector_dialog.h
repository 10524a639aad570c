// SPDX-License-Identifier: GPL-2.0-or-later
// The dialogue that ERASE, AERASE, FF and TOF share: the yes/no question, the hint, the
// typed sector numbers and their range, the confirmation, the progress line, the end of a
// block and the finish.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "device/waits.h"

namespace vorn {

struct Vorn;

struct SectorRange {
  int64_t start = 0, end = 0;  // sector numbers reach 48 bits
};

// Runs I and decides the addressing mode; true for LBA. The tool goes on whatever I found,
// except on a CHS-only drive whose geometry the task file cannot address: then it says so and
// gives nullopt, and the tool does nothing.
std::optional<bool> StartSectorTool(Vorn& v);
// Prints the question, keeps the lights current until a key comes, then a line break; true
// for "y" or "Y".
bool AskYesNo(Vorn& v, std::string_view question);
// The hint, with "to" or "in" before "CHS translation".
void PrintRecalculationHint(Vorn& v, std::string_view preposition);
// Prints the prompt and reads a line: empty is 0, otherwise TextToSector. Prints "Invalid
// sector number." and gives nullopt when it is not a number.
std::optional<int64_t> ReadSectorNumber(Vorn& v, std::string_view prompt);
// A negative start becomes 0; an end beyond the drive becomes its last sector, announced.
// nullopt, after "Invalid sector number.", when the end then lies below the start.
std::optional<SectorRange> SettleRange(Vorn& v, int64_t start, int64_t end, bool lba_mode);
// Prints the confirmation and reads a key; on Enter prints the start time and gives true.
bool ConfirmStart(Vorn& v, std::string_view confirmation);
// The confirmation of FF and TOF: the file name as typed, the range, the key.
bool ConfirmFileTransfer(Vorn& v, std::string_view file_name, SectorRange range);
// Rewrites the progress line in place from column 1: "\15Sector : \07", the sector and `tail`
// (plain text). Drawn once a command, so put together without markup.
void ShowSectorProgress(Vorn& v, int64_t sector, std::string_view tail);
// After a block or sector: the break path for Esc (in a wait, or pending now), "\12ERROR."
// when a wait failed or the drive, as last sampled, shows ERR. True when the run goes on. Any
// other pending key is consumed.
bool BlockSucceeded(Vorn& v, WaitResult result, const StatusFlags& drive);
// The finish of every path: a line break unless in column 1, the end time and "Done.".
void FinishSectorTool(Vorn& v);

}  // namespace vorn
