// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/erase.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/cp866.h"
#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/data_phase.h"
#include "device/indicators.h"
#include "device/sector_command.h"
#include "tools/sector_dialog.h"
#include "tools/sector_transfer.h"
#include "vorn.h"

namespace vorn {
namespace {

// Writes zeroes over a range of sectors that the user types in, with a block size set by the
// command. RunErase settles the addressing mode, runs the dialogue and prints the finish, also
// after a refusal. AskAndErase leaves at the first refused question or invalid number, before a
// write command is issued. EraseRange then goes block by block: one command, its data phases, one
// check of the outcome.
constexpr std::string_view kEraseQuestion = "■ Do you wanna ERASE DISK? (y/N)"_cp;

// The zeroes go out of this one constant sector: nothing is filled per block.
constexpr std::array<uint16_t, kSectorWords> kZeroSector{};

struct EraseMode {
  bool fast = false;  // ERASE; AERASE writes one sector per command
  bool lba = false;
};

// A CHS block is a track's worth; it may cross into the next track or cylinder, where the
// drive goes on by itself.
int32_t BlockLimit(const Vorn& v, EraseMode mode) {
  if (!mode.fast) return 1;
  // EraseRange narrows the count to a byte, hence the top of 255. The lower bound of 1 keeps its
  // loop advancing when the geometry holds 0 sectors.
  return mode.lba ? 255 : std::clamp<int32_t>(v.drive.sectors, 1, 255);
}

void PrintBlockSize(Vorn& v, EraseMode mode) {
  if (!mode.fast)
    PrintMarkup(v, R"(\07BLOCK = 1 sector (\02slow mode\07))");
  else
    PrintMarkup(v, R"(\07BLOCK = )" + IntToText(mode.lba ? 255 : v.drive.sectors) +
                       R"( sectors (\02fast mode\07))");
  LineBreak(v);
}

// The sector shown and the megabytes done so far, truncated.
void ShowEraseProgress(Vorn& v, int64_t sector, int64_t done) {
  // Two sectors make a kilobyte, so 4095 sectors done still show 1 and 4096 show 2.
  ShowSectorProgress(v, sector, ", " + IntToText(done / 2 / 1024) + "Mbytes completed.   ");
}

void EraseRange(Vorn& v, SectorRange range, EraseMode mode) {
  const int32_t limit = BlockLimit(v, mode);
  for (int64_t current = range.start;;) {
    RefreshIndicators(v);
    ShowEraseProgress(v, current, current - range.start);
    // The end is inclusive: 0 to 599 with a limit of 255 gives blocks of 255, 255 and 90 sectors.
    const auto count = static_cast<uint8_t>(std::min<int64_t>(range.end - current + 1, limit));
    IssueSectorCommand(v, count, current, ata::kWriteSectors, mode.lba);
    current += count;
    WaitResult result = WaitResult::Completed;
    // One command takes `count` data phases. The first that fails ends the loop, so `result` keeps
    // the failure for the check below.
    for (int i = 0; i < count && result == WaitResult::Completed; ++i)
      result = SendSector(v, kZeroSector, false);
    const StatusFlags drive = RefreshIndicators(v);
    if (!BlockSucceeded(v, result, drive)) return;
    // `current` already names the sector after the block, so the last line steps back by one.
    if (current == range.end + 1) {
      ShowEraseProgress(v, current - 1, current - range.start);
      return;
    }
  }
}

void AskAndErase(Vorn& v, EraseMode mode) {
  if (!AskYesNo(v, std::string(R"(\07)") + std::string(kEraseQuestion))) return;
  PrintBlockSize(v, mode);
  PrintRecalculationHint(v, mode.fast ? "in" : "to");
  const auto start =
      ReadSectorNumber(v, R"(\07Type starting sector to write (from 0) \15[0]\07: )");
  if (!start) return;
  const auto end = ReadSectorNumber(v, R"(\07Type ending sector \15[0]\07: )");
  if (!end) return;
  const auto range = SettleRange(v, *start, *end, mode.lba);
  if (!range) return;
  if (!ConfirmStart(v, R"(\07Start : )" + IntToText(range->start) +
                           "\r\nEnd   : " + IntToText(range->end) +
                           "\r\nPress <ENTER> when ready or any other key to break..."))
    return;
  EraseRange(v, *range, mode);
}

void RunErase(Vorn& v, bool fast) {
  if (const std::optional<bool> lba = StartSectorTool(v))
    AskAndErase(v, {.fast = fast, .lba = *lba});
  FinishSectorTool(v);
}

}  // namespace

void AERASE(Vorn& v) {
  RunErase(v, false);
}

void ERASE(Vorn& v) {
  RunErase(v, true);
}

}  // namespace vorn
