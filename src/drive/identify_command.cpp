// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/identify_command.h"

#include <string>

#include "console/cp866.h"
#include "console/markup.h"
#include "console/screen.h"
#include "console/text.h"
#include "device/identify.h"
#include "device/identify_decode.h"
#include "vorn.h"

namespace vorn {
namespace {

// Reads the IDENTIFY words into v.drive, decodes them once and prints the result section by
// section in the command area, with the HPA and PWD marks on row 1 and the geometry on row 2.
// Words, geometry and capacities are stored before the capacity and size are worked out, because
// LbaCapacity and DriveSizeMb are given what v.drive holds by then. A failed wait or an unusable
// geometry ends the run early with false, and the later sections stay unprinted. ID closes the
// last line in either case.
constexpr int32_t kIdentifyLimit = 1000;

// Texts read from the drive go out as they are, never through the colour markup.
void PrintDriveText(Vorn& v, std::string_view markup, std::string_view text) {
  PrintMarkup(v, markup);
  v.con().Write(text);
}

// True means that the wait failed and has been reported, so the caller stops there; Completed
// prints nothing.
bool ReportWait(Vorn& v, WaitResult result) {
  if (result == WaitResult::Completed) return false;
  PrintMarkup(v, WaitFailureText(result));
  LineBreak(v);
  return true;
}

void PrintFeatures(Vorn& v, const IdentifyFields& f) {
  if (f.microcode || f.lba) PrintMarkup(v, R"(\07Features: )");
  if (f.microcode) PrintMarkup(v, R"(\15DMCode )");
  if (f.lba) PrintMarkup(v, R"(\15LBA )");
  if (f.lba48) PrintMarkup(v, R"(\1548bit )");
}

void ShowHostProtectedArea(Vorn& v, const IdentifyFields& f) {
  // Columns 43 to 45 are blanked before the test, so that a mark left by an earlier identification
  // does not stay for a drive without the feature.
  PutTextAttr(v, 43, 1, 0x00, "   ");
  if (!f.hpa) return;
  PrintMarkup(v, R"(\15HPA )");
  const int64_t native = ReadNativeMax(v).address;
  // The native maximum is the last address while the capacity is a count, hence the + 1: with 1000
  // sectors visible, a native maximum of 999 gives no mark and one of 1999 does.
  if (native + 1 != LbaCapacity(v.drive)) PutTextAttr(v, 43, 1, 0x1E, "HPA");
}

void PrintDmaModes(Vorn& v, const IdentifyFields& f) {
  if (!f.dma) return;
  PrintMarkup(v, R"(\15DMA()");
  // A negative highest mode means there is none to name. With UDMA 5 and MWDMA 2 the line reads
  // "DMA(UDMA5,MWDMA2)".
  if (f.word88_valid && f.udma_highest >= 0)
    PrintMarkup(v, R"(\15UDMA)" + std::to_string(f.udma_highest) + ",");
  if (f.mwdma_highest >= 0) PrintMarkup(v, R"(\15MWDMA)" + std::to_string(f.mwdma_highest));
  PrintMarkup(v, R"(\11))");
  LineBreak(v);
}

std::string_view EnabledText(bool enabled) {
  return enabled ? R"(\07-\15 enabled )" : R"(\07-\15 disabled )";
}

void PrintSmart(Vorn& v, const IdentifyFields& f) {
  if (!f.smart) return;
  PrintMarkup(v, R"(\07SMART: )");
  PrintMarkup(v, f.smart_enabled ? R"(\15Enabled)" : R"(\15Present, but Disabled)");
  if (f.smart_self_test) {
    PrintMarkup(v, R"(\15SelfTest )");
    PrintMarkup(v, EnabledText(f.self_test_enabled));
  }
  if (f.smart_error_log) {
    LineBreak(v);
    PrintMarkup(v, R"(\15ErrLog )");
    PrintMarkup(v, EnabledText(f.error_log_enabled));
  }
  LineBreak(v);
}

void ShowSecurity(Vorn& v, const IdentifyFields& f) {
  PutTextAttr(v, 46, 1, 0x00, "   ");
  if (!f.security) return;
  PrintMarkup(v, R"(\07Security:)");
  PrintMarkup(v, f.security_maximum ? R"( \15MAX, )" : R"(\15 high, )");
  if (f.security_enabled) {
    PrintMarkup(v, R"(\12ON)");
    PutTextAttr(v, 46, 1, 0x4E, "PWD");
  } else {
    PrintMarkup(v, R"(\15off)");
  }
  PrintMarkup(v, ". ");
  // The states users trip over most, after the usual text: locked, frozen, out of attempts.
  std::string_view separator;
  for (const auto& [set, word] : {std::pair{f.security_locked, R"(\12locked)"},
                                  {f.security_frozen, R"(\14frozen)"},
                                  {f.security_count_expired, R"(\12expired)"}}) {
    if (!set) continue;
    PrintMarkup(v, std::string(separator) + word);
    // The separator is empty until one state has been printed: locked and frozen give "locked,
    // frozen. ", and if it is still empty after the loop no state was set and the full stop is
    // left out.
    separator = R"(\07, )";
  }
  if (!separator.empty()) PrintMarkup(v, R"(\07. )");
}

void PrintAcoustics(Vorn& v, const IdentifyFields& f) {
  if (!f.aam) return;
  PrintMarkup(v, R"(\07AAM:)");
  PrintMarkup(v, R"(\15def=)" + IntToText(f.aam_recommended) + " ");
  PrintMarkup(v, R"(\15curr=)" + IntToText(f.aam_current) + " ");
  LineBreak(v);
}

// Row 2 becomes a template of labelled fields; the geometry goes into the left-hand ones.
void ShowPositionHeader(Vorn& v) {
  static constexpr std::string_view kTemplate =
      R"(\08  C\07[      ]\08 H\07[  ]\08  S\07[  ]\08  \07[\08 --LBA--  \07]\08    \07[\08  --LBA-- \07]\08──S\07[  ]\08──H\07[  ]\08 C\07[      ]\08 )"_cp;
  // The cursor is noted before the window changes and set again only after RestoreCommandArea, so
  // that later output goes on where it stopped.
  const int column = v.con().WhereX(), row = v.con().WhereY();
  v.con().SetWindow(1, 2, 80, 3);
  PrintMarkup(v, kTemplate);
  RestoreCommandArea(v);
  v.con().GotoXY(column, row);
  const DriveInfo& d = v.drive;
  // The columns are those between the template's brackets: C's bracket opens in column 4, so the
  // cylinders take 5 to 10, the heads 15 and 16, the sectors 22 and 23, and the LBA 28 to 37. A
  // change to the template moves these numbers too.
  PutFieldAttr(v, 5, 2, 0x02, IntToText(d.cylinders), 6);
  PutTextAttr(v, 15, 2, 0x02, RightAligned(IntToText(d.heads), 2));
  PutTextAttr(v, 22, 2, 0x02, RightAligned(IntToText(d.sectors), 2));
  PutFieldAttr(v, 28, 2, 0x02, IntToText(LbaCapacity(d)), 10);
}

// The IDENTIFY data into DriveInfo; false, having said why, when the drive did not give it.
bool TakeIdentify(Vorn& v) {
  const IdentifyReply r = ReadIdentify(v, kIdentifyLimit);
  if (ReportWait(v, r.wait)) return false;
  // Stored only after a completed wait, so a failed read leaves the earlier words as they were.
  v.drive.identify = r.words;
  return true;
}

bool IdentifyAndShow(Vorn& v) {
  if (!TakeIdentify(v)) return false;
  DriveInfo& d = v.drive;
  const IdentifyFields f = DecodeIdentify(d.identify);
  d.model = f.model;
  PrintDriveText(v, R"(\14)", d.model + "  ");
  d.cylinders = f.cylinders;
  d.heads = f.heads;
  d.sectors = f.sectors;
  // Sectors per track must be 1 to 63, so 0 and 64 both stop here, before any size is computed
  // from the geometry.
  if (d.sectors == 0 || d.sectors > 63 || d.heads == 0) {
    LineBreak(v);
    PrintMarkup(v, R"(\12! ERROR: Invalid drive configuration!)");
    return false;
  }
  PrintMarkup(v, R"(\15)" + IntToText(f.cylinders) + R"(\07/\15)" + IntToText(f.heads) +
                     R"(\07/\15)" + IntToText(f.sectors));
  LineBreak(v);
  d.lba_capacity = f.lba_capacity;
  d.lba48_capacity = f.lba48_capacity;
  // The line printed above shows the cylinders as decoded; from here on v.drive holds the count
  // from DriveCylinders, which the size and row 2 use.
  d.cylinders = DriveCylinders(f);
  const int64_t capacity = LbaCapacity(d);
  d.size_mb = DriveSizeMb(capacity, d.cylinders, d.heads, d.sectors);

  PrintMarkup(v, R"(\07sn:)");
  PrintDriveText(v, R"(\15)", f.serial + "   ");
  PrintMarkup(v, R"(\07fw:\15)");  // two texts: a code right after a code would print
  PrintDriveText(v, R"(\15)", f.firmware + "   ");
  if (capacity != 0) PrintMarkup(v, R"(\07Sectors:\15)" + IntToText(capacity));
  LineBreak(v);
  PrintFeatures(v, f);
  ShowHostProtectedArea(v, f);
  PrintDmaModes(v, f);
  PrintSmart(v, f);
  ShowSecurity(v, f);
  PrintAcoustics(v, f);
  PrintMarkup(v, R"(\07Size = )" + IntToText(d.size_mb) + "Mb");
  ShowPositionHeader(v);
  return true;
}

}  // namespace

// The texts carry colour codes, so they must go through PrintMarkup and not straight to the
// console.
std::string_view WaitFailureText(WaitResult result) {
  switch (result) {
    case WaitResult::TimeOut:
      return R"(\12 ! ERROR: Drive not ready)";
    case WaitResult::UserBreak:
      return R"(\12 ! ERROR: Operation cancelled)";
    case WaitResult::DeviceError:
      return R"(\12 ! ERROR: Drive say: ERROR! :()";
    case WaitResult::Completed:
      break;
  }
  return {};
}

bool ID(Vorn& v) {
  const bool identified = IdentifyAndShow(v);
  LineBreak(v);
  return identified;
}

}  // namespace vorn
