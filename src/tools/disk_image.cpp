// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/disk_image.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "console/cp866.h"
#include "console/cp866_text.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/data_phase.h"
#include "device/indicators.h"
#include "device/sector_command.h"
#include "tools/sector_dialog.h"
#include "tools/sector_file.h"
#include "tools/sector_transfer.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr std::string_view kWriteFileQuestion =
    "■ Do you want to write from file to disk? (y/N) "_cp;

constexpr size_t kNameMax = 255;
constexpr std::string_view kSaveQuestion =
    R"(\07■ Do you want to save disk image to file? (y/N) )"_cp;

using Sector = std::array<uint16_t, kSectorWords>;

SectorFile ReservedFileRefused(Vorn& v) {
  PrintMarkup(v, R"(\15This file belongs to the simulated bench: nothing written.)");
  LineBreak(v);
  return SectorFile{};
}

void ShowTransferProgress(Vorn& v, int64_t sector) {
  RefreshIndicators(v);
  ShowSectorProgress(v, sector, "   ");
}

// The file as words: a final odd byte is never read, and past its end come zero words.
struct SourceWords {
  SectorFile& file;
  uint64_t left;  // words not yet read

  bool NextSector(Sector& words) {
    words.fill(0);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kSectorWords));
    left -= n;
    return file.ReadWords(std::span(words).first(n));
  }
};

void WriteSectors(Vorn& v, SourceWords source, SectorRange range, bool lba) {
  for (int64_t sector = range.start;; ++sector) {
    ShowTransferProgress(v, sector);
    Sector words;
    // Read before the command is issued, so that a file that fails leaves no sector half
    // written.
    if (!source.NextSector(words)) {
      LineBreak(v);
      PrintMarkup(v, R"(\12ERROR: Can't read the source file.)");
      LineBreak(v);
      return;
    }
    IssueSectorCommand(v, 1, sector, ata::kWriteSectors, lba);
    const WaitReply sent = SendSector(v, words, true);
    if (!BlockSucceeded(v, sent, sent.flags) || sector == range.end) return;
  }
}

void WriteFromFile(Vorn& v, bool lba) {
  PrintRecalculationHint(v, "in");
  PrintMarkup(v, R"(\07Type source filename : )");
  const std::string name = ReadLine(v, kNameMax);
  SectorFile file = SectorFile::OpenForReading(v.File(Cp866ToUtf8(name)));
  if (!file) {
    PrintMarkup(v, R"(\15File not found.)");
    LineBreak(v);
    return;
  }
  const uint64_t words = file.SizeBytes() / 2;
  PrintMarkup(v, "File size : " + std::to_string(words * 2) + " bytes.");
  LineBreak(v);
  const auto start =
      ReadSectorNumber(v, R"(\07Type starting sector to write (from 0) \15[0]\07: )");
  if (!start) return;
  // The last sector that whole sectors of the file reach from the start (wider than 32 bits
  // near the top of the range).
  const int64_t reach = *start + static_cast<int64_t>(words * 2 / 512) - 1;
  const auto end =
      ReadSectorNumber(v, R"(\07Type ending sector \15[)" + std::to_string(reach) + R"(]\07: )");
  if (!end) return;
  const auto range = SettleRange(v, *start, *end, lba);
  if (!range || !ConfirmFileTransfer(v, name, *range)) return;
  WriteSectors(v, {file, words}, *range, lba);
}

void ReadSectors(Vorn& v, SectorFile& file, SectorRange range, bool lba) {
  for (int64_t sector = range.start;; ++sector) {
    ShowTransferProgress(v, sector);
    IssueSectorCommand(v, 1, sector, ata::kReadSectors, lba);
    Sector words;
    WaitReply result = ReceiveSector(v, words);
    // The words are stored as the drive gave them, also those of a sector it reports failed.
    if (result == WaitResult::Completed && !file.WriteWords(words)) {
      LineBreak(v);
      PrintMarkup(v, "ERROR: Can't write (disk full?)");
      LineBreak(v);
      return;
    }
    if (result == WaitResult::Completed) result = WaitSectorDone(v, kSectorWaitPolls, true);
    if (!BlockSucceeded(v, result, result.flags) || sector == range.end) return;
  }
}

// The destination, not yet emptied: what the name held stays until the transfer starts. Never a
// file of the bench (a drive's image, state or lock, the bench file), by name, link or hard link.
SectorFile OpenDestination(Vorn& v, const std::filesystem::path& path) {
  if (v.reserved.Holds(path)) return ReservedFileRefused(v);
  SectorFile file = SectorFile::OpenDestination(path);
  if (!file) {
    PrintMarkup(v, R"(\15Can't create file.)");
    LineBreak(v);
    return file;
  }
  if (v.reserved.HoldsOpen(file.fd())) {
    file.Discard();
    return ReservedFileRefused(v);
  }
  return file;
}

std::optional<SectorRange> AskRange(Vorn& v, bool lba) {
  const auto start = ReadSectorNumber(v, R"(\07Type starting sector (from 0) \15[0]\07: )");
  if (!start) return std::nullopt;
  const auto end = ReadSectorNumber(v, R"(\07Type ending sector \15[0]\07: )");
  if (!end) return std::nullopt;
  return SettleRange(v, *start, *end, lba);
}

void SaveToFile(Vorn& v, bool lba) {
  PrintRecalculationHint(v, "in");
  PrintMarkup(v, R"(\07Type destination filename : )");
  const std::string name = ReadLine(v, kNameMax);
  if (name.empty()) {
    PrintMarkup(v, R"(\15Can't create file.)");
    LineBreak(v);
    return;
  }
  SectorFile file = OpenDestination(v, v.File(Cp866ToUtf8(name)));
  if (!file) return;
  const auto range = AskRange(v, lba);
  if (!range || !ConfirmFileTransfer(v, name, *range)) return file.Discard();
  if (!file.StartReplacing()) {
    PrintMarkup(v, "ERROR: Can't write (disk full?)");
    LineBreak(v);
    return;
  }
  ReadSectors(v, file, *range, lba);
}

}  // namespace

void FF(Vorn& v) {
  const std::optional<bool> lba = StartSectorTool(v);
  if (lba && AskYesNo(v, std::string(R"(\07)") + std::string(kWriteFileQuestion)))
    WriteFromFile(v, *lba);
  FinishSectorTool(v);
}

void TOF(Vorn& v) {
  const std::optional<bool> lba = StartSectorTool(v);
  if (lba && AskYesNo(v, kSaveQuestion)) SaveToFile(v, *lba);
  FinishSectorTool(v);
}

}  // namespace vorn
