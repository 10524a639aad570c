// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/sector_dialog.h"

#include <array>
#include <charconv>
#include <string>

#include "console/cp866.h"
#include "console/key_codes.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "console/shared_texts.h"
#include "console/text.h"
#include "device/data_phase.h"
#include "device/identify.h"
#include "device/indicators.h"
#include "device/sector_command.h"
#include "drive/init_standby.h"
#include "vorn.h"

namespace vorn {
namespace {

// Holds the conversation that the sector tools share, from choosing the addressing mode to the
// closing "Done.". StartSectorTool comes first, because SettleRange needs its mode to find the
// drive's last sector. The steps between answer a refusal with nullopt or false, and the caller
// then goes on to FinishSectorTool. While data moves, ShowSectorProgress draws the line before a
// block and BlockSucceeded decides after it whether the run goes on.
constexpr size_t kLineMax = 255;
constexpr std::string_view kInvalidNumber = "Invalid sector number.";

void PrintLine(Vorn& v, std::string_view markup) {
  PrintMarkup(v, markup);
  LineBreak(v);
}

// Numbers beyond 32 bits only for a drive that addresses beyond them; any other takes the
// 32-bit rule of every typed number, so that a number too large for it is no number at all
// (rather than a number cut down to the drive's last sector).
std::optional<int64_t> SectorOfText(const DriveInfo& d, std::string_view text) {
  if (Supports48Bit(d)) return TextToSector(text);
  const std::optional<int32_t> n = TextToInt(text);
  return n ? std::optional<int64_t>(*n) : std::nullopt;
}

}  // namespace

std::optional<bool> StartSectorTool(Vorn& v) {
  I(v);
  const bool lba = UsesLbaMode(v.drive);
  // A present false means CHS mode, so a caller must test for a value before looking at it.
  if (lba || ChsAddressable(v.drive)) return lba;
  PrintLine(v, kChsUnaddressable);
  return std::nullopt;
}

bool AskYesNo(Vorn& v, std::string_view question) {
  return AskYesNo(v, question, [&] { RefreshIndicators(v); });
}

void PrintRecalculationHint(Vorn& v, std::string_view preposition) {
  PrintMarkup(v, std::string(R"(\15HINT:\07 this function will recalculate entered numbers )") +
                     "\r\n      " + std::string(preposition) +
                     " CHS translation if necessary.\r\n");
}

std::optional<int64_t> ReadSectorNumber(Vorn& v, std::string_view prompt) {
  PrintMarkup(v, prompt);
  const TypedLine line = ReadTypedLine(v, kLineMax);
  // An overlong line is refused before its text is parsed, so a number cut off at the limit is not
  // taken for a sector.
  const std::optional<int64_t> number = line.too_long       ? std::nullopt
                                        : line.text.empty() ? 0
                                                            : SectorOfText(v.drive, line.text);
  if (!number) PrintLine(v, kInvalidNumber);
  return number;
}

std::optional<SectorRange> SettleRange(Vorn& v, int64_t start, int64_t end, bool lba_mode) {
  if (start < 0) start = 0;
  // The end is cut before it is compared with the start, which also catches a start beyond the
  // drive: with 999 as the last sector, 1500 to 2000 becomes 1500 to 999 and is refused. Equal
  // numbers pass as a range of one sector.
  if (const int64_t last = LastSector(v.drive, lba_mode); end > last) {
    end = last;
    PrintLine(v, "Ending sector was changed to " + IntToText(end) + ".");
  }
  if (end < start) {
    PrintLine(v, kInvalidNumber);
    return std::nullopt;
  }
  return SectorRange{start, end};
}

bool ConfirmStart(Vorn& v, std::string_view confirmation) {
  PrintMarkup(v, confirmation);
  // The cursor stays behind the question on a refusal; FinishSectorTool supplies the line break.
  if (ReadAnswerKey(v) != kKeyEnter) return false;
  LineBreak(v);
  PrintLine(v, R"(\07Start: )" + TimeText(v));
  return true;
}

bool ConfirmFileTransfer(Vorn& v, std::string_view file_name, SectorRange range) {
  PrintMarkup(v, R"(\07File  : \15)");
  v.con().Write(file_name);  // typed text, not markup
  LineBreak(v);
  return ConfirmStart(v, R"(\07Start : \15)" + IntToText(range.start) + "\r\n" +
                             R"(\07End   : \15)" + IntToText(range.end) + "\r\n" +
                             R"(\07Press <ENTER> when ready or any other key to break...)");
}

void ShowSectorProgress(Vorn& v, int64_t sector, std::string_view tail) {
  TextConsole& con = v.con();
  // The row is overwritten, not cleared, so a tail that can get shorter needs trailing blanks to
  // cover the older text.
  con.GotoXY(1, con.WhereY());
  con.SetTextColor(15);
  con.Write("Sector : ");
  con.SetTextColor(7);
  // A 64-bit number takes at most 19 digits and a sign, so to_chars has room and its error code is
  // not looked at.
  std::array<char, 24> digits;  // NOLINT(cppcoreguidelines-pro-type-member-init): to_chars fills it
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), sector).ptr;
  con.Write(std::string_view(digits.data(), size_t(end - digits.data())));
  con.Write(tail);
}

// A wait broken off may leave the drive in its command: it is ended before anything else is
// sent, and the user is told.
void EndDriveCommand(Vorn& v) {
  if (!EndBrokenCommand(v)) return;
  if (v.con().WhereX() != 1) LineBreak(v);
  PrintLine(v, R"(\12The drive's command was broken off: ended by a soft reset.)");
}

bool BlockSucceeded(Vorn& v, WaitResult result, const StatusFlags& drive) {
  // A failure outranks a waiting Esc, as the keyboard is looked at only after a good block. Of the
  // failures, a timeout alone may leave the drive inside its command, so only that one goes to
  // EndDriveCommand.
  if (result != WaitResult::UserBreak) {
    if (result != WaitResult::Completed || drive.err) {
      PrintMarkup(v, R"(\12ERROR.)");
      if (result == WaitResult::TimeOut) EndDriveCommand(v);
      return false;
    }
    if (!EscPressed(v)) return true;
  }
  LineBreak(v);
  PrintLine(v, "■ User BREAK"_cp);
  // Esc found after a completed block leaves no command open; a wait broken by Esc may.
  if (result == WaitResult::UserBreak) EndDriveCommand(v);
  return false;
}

void FinishSectorTool(Vorn& v) {
  if (v.con().WhereX() != 1) LineBreak(v);
  PrintLine(v, R"(\07End  : )" + TimeText(v));
  PrintLine(v, R"(\07Done.)");
}

}  // namespace vorn
