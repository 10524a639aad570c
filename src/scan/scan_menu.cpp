// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan_menu.h"

#include <optional>
#include <string>

#include "console/key_codes.h"
#include "console/line_input.h"
#include "console/text.h"
#include "console/text_window.h"
#include "scan/scan_settings.h"
#include "vorn.h"

namespace vorn {
namespace {

using namespace scan_codes;  // the extended keys' second codes
// Runs the parameters menu as a loop of key presses over v.scan_settings. RunScanMenu loads the
// settings, opens the window and hands each key to HandleMenuKey until that returns true. A
// changed item goes through ChangeItem, whose prompts write straight into the settings; these are
// then normalized and the item texts rebuilt from them. The window's position lives both in the
// window and in the settings, and the settings reach the config only when the menu is finished,
// not when it is left with Esc.
constexpr size_t kPromptLength = 255;

// "(0-999)"; appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "(" + string.
std::string RangeText(int64_t from, int64_t to) {
  std::string text = "(";
  return text.append(IntToText(from)).append("-").append(IntToText(to)).append(")");
}

// The two lines of a prompt, then the line the user types; nullopt when it was longer than
// the field (no number, rather than the first part of one).
std::optional<std::string> PromptLine(Vorn& v, std::string_view first, const std::string& second) {
  TextConsole& con = v.con();
  con.SetTextColor(15);
  con.SetBackground(1);
  con.ClearWindow();
  con.Write(CenterText(first, kScanMenuWidth));
  con.Write("\r\n");
  con.Write(CenterText(second, kScanMenuWidth));
  con.Write("\r\n");
  TypedLine line = ReadTypedLine(v, kPromptLength);
  if (line.too_long) return std::nullopt;
  return std::move(line.text);
}

// A line that is too long and one that holds no number both come back as nullopt, so the value_or
// of each caller decides what such input means.
std::optional<int32_t> Prompt(Vorn& v, std::string_view first, const std::string& second) {
  const std::optional<std::string> line = PromptLine(v, first, second);
  return line ? TextToInt(*line) : std::nullopt;
}

// Sector numbers reach 48 bits.
std::optional<int64_t> PromptSector(Vorn& v, std::string_view first, const std::string& second) {
  const std::optional<std::string> line = PromptLine(v, first, second);
  return line ? TextToSector(*line) : std::nullopt;
}

// No number, or one above the last cylinder, means cylinder 0. A negative number passes through
// here, and the NormalizeScanSettings call in ChangeItem turns it into 0.
void PromptStartCylinder(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  const int32_t last = LastCylinder(v);
  s.start_cylinder = Prompt(v, "Enter New START cylinder", RangeText(0, last)).value_or(0);
  if (s.start_cylinder > last) s.start_cylinder = 0;
  // An end that now lies before the start moves to the end of the drive, in both units.
  if (s.end_cylinder < s.start_cylinder) {
    s.end_cylinder = last;
    s.end_lba = LastLba(v);
  }
  // Keeps the LBA start on the same spot: with 1008 sectors to a cylinder, cylinder 100 gives LBA
  // 100800. The product is formed in 64 bits because two 32-bit factors can exceed 32 bits.
  s.start_lba = int64_t{s.start_cylinder} * CylinderSectors(v);
}

void PromptStartLba(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  const int64_t last = LastLba(v);
  s.start_lba = PromptSector(v, "Enter New START LBA", RangeText(0, last)).value_or(0);
  if (s.start_lba > last) s.start_lba = 0;
  if (s.end_lba > last || s.end_lba < s.start_lba) s.end_lba = last;
  // Rounds down to the cylinder that holds the sector: LBA 1000000 with 1008 sectors to a cylinder
  // gives cylinder 992.
  s.start_cylinder = CylinderOf(v, s.start_lba);
}

void PromptEndCylinder(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  const int32_t last = LastCylinder(v);
  const std::string range = RangeText(s.start_cylinder, last);
  // For an end the fallback is the last cylinder, where a start falls back to 0.
  s.end_cylinder = Prompt(v, "Enter New END CYL", range).value_or(last);
  if (s.end_cylinder > last) s.end_cylinder = last;
  // The end just typed wins over the older start, which goes back to 0 in both units.
  if (s.end_cylinder < s.start_cylinder) {
    s.start_cylinder = 0;
    s.start_lba = 0;
  }
  s.end_lba = int64_t{s.end_cylinder} * CylinderSectors(v);
}

void PromptEndLba(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  const int64_t last = LastLba(v);
  const std::string range = RangeText(s.start_lba, last);
  s.end_lba = PromptSector(v, "Enter New END LBA", range).value_or(last);
  if (s.end_lba > last) s.end_lba = last;
  // As with cylinders, the new end is kept and a start beyond it is dropped.
  if (s.end_lba < s.start_lba) {
    s.start_lba = 0;
    s.start_cylinder = 0;
  }
  s.end_cylinder = CylinderOf(v, s.end_lba);
}

void PromptTimeout(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  s.timeout_seconds = Prompt(v, "Enter New TimeOut (sec)", "(1-200)").value_or(60);
  // Two fallbacks apply: input without a number gives 60 above, and a number that ValidScanTimeout
  // rejects gives kDefaultScanTimeout.
  if (!ValidScanTimeout(s.timeout_seconds)) s.timeout_seconds = kDefaultScanTimeout;
}

// The item is the 1-based place of a line in ScanMenuItemTexts, so the cases must follow the order
// of that list. Item 12 is listed only when mode_item is set.
void ChangeItem(Vorn& v, int item) {
  ScanSettings& s = v.scan_settings;
  switch (item) {
    case 1:
      // The switch is made even on a drive without LBA; NormalizeScanSettings below then sets it
      // back to CHS.
      s.lba_mode = !s.lba_mode;
      break;
    case 2:
      PromptStartCylinder(v);
      break;
    case 3:
      PromptStartLba(v);
      break;
    case 4:
      s.log_enabled = !s.log_enabled;
      break;
    case 5:
      s.remap_enabled = !s.remap_enabled;
      break;
    case 6:
      PromptEndCylinder(v);
      break;
    case 7:
      PromptEndLba(v);
      break;
    case 8:
      PromptTimeout(v);
      break;
    case 9:
      // The advanced log and looping exclude each other: this item stays off while looping is on,
      // and item 11 clears it when looping is switched on.
      s.advanced_log = !s.advanced_log && !s.loop_passes;
      break;
    case 10:
      s.standby_after_scan = !s.standby_after_scan;
      break;
    case 11:
      s.loop_passes = !s.loop_passes;
      if (s.loop_passes) s.advanced_log = false;
      break;
    case 12:
      s.read_mode = !s.read_mode;
      break;
    default:
      break;
  }
  // Normalizing has to come first, or the rebuilt texts would show values that are about to be
  // corrected.
  NormalizeScanSettings(v);
  BuildScanMenuItems(v);
}

// The window's position is the settings' own: keep the two in step after every move.
void SyncMenuPosition(Vorn& v) {
  v.scan_settings.menu_column = v.scan.menu.left;
  v.scan_settings.menu_row = v.scan.menu.top;
}

// Takes the second code of an extended key. F4 only sets finished, which HandleMenuKey then
// returns; an unknown code leaves without redrawing the items.
void HandleExtendedKey(Vorn& v, uint8_t code, bool& finished) {
  TextWindow& w = v.scan.menu;
  const auto last = static_cast<int8_t>(w.item_count);
  switch (code) {
    case kF4:
      finished = true;
      return;
    case kHome:
    case kPgUp:
      w.selected = 1;
      break;
    case kEnd:
    case kPgDn:
      w.selected = last;
      break;
    case kUp:
      // The selection wraps at both ends: Up on item 1 goes to the last item, and Down on the last
      // goes to item 1.
      w.selected = static_cast<int8_t>(w.selected == 1 ? last : w.selected - 1);
      break;
    case kDown:
      w.selected = static_cast<int8_t>(w.selected == last ? 1 : w.selected + 1);
      break;
    default:
      return;
  }
  DrawTextWindowItems(v, w);
}

void HandleMoveKey(Vorn& v, uint8_t key) {
  TextWindow& w = v.scan.menu;
  const ScanSettings& s = v.scan_settings;
  // One check covers two move calls, so the limit has to leave room for both. The limits are
  // tested on the settings' copy of the position, which is why SyncMenuPosition must follow each
  // key.
  if (key == 'd' && s.menu_column + kScanMenuWidth < 79) {
    MoveTextWindowRight(v, w);
    MoveTextWindowRight(v, w);
  } else if (key == 'a' && s.menu_column > 2) {
    MoveTextWindowLeft(v, w);
    MoveTextWindowLeft(v, w);
  } else if (key == 's' && s.menu_row + ScanMenuHeight(s) < 25) {
    MoveTextWindowDown(v, w);
  } else if (key == 'w' && s.menu_row > 1) {
    MoveTextWindowUp(v, w);
  }
  SyncMenuPosition(v);
}

// One key of the menu; true when the menu is left (finished says how).
bool HandleMenuKey(Vorn& v, uint8_t key, bool& finished) {
  TextWindow& w = v.scan.menu;
  // Leaves with finished still false, so RunScanMenu saves nothing.
  if (key == kKeyEsc) return true;
  if (key == kKeySpace || key == kKeyEnter) {
    ChangeItem(v, w.selected);
  } else if (key >= '0' && key <= '9') {
    // On the two start items a digit opens the prompt too; the digit itself is not handed on to
    // it.
    if (w.selected == 2 || w.selected == 3) ChangeItem(v, w.selected);
  } else if (key == kKeyCtrlEnter) {
    finished = true;
  } else if (key == 'a' || key == 'd' || key == 's' || key == 'w') {
    HandleMoveKey(v, key);
  } else if (key == 0) {
    // A key of 0 announces an extended key. Its second code is read at once, or the next round of
    // the loop would take it for an ordinary key.
    HandleExtendedKey(v, v.m.keys.ReadKey(), finished);
  }
  return finished;
}

}  // namespace

void BuildScanMenuItems(Vorn& v) {
  TextWindow& w = v.scan.menu;
  const auto texts = ScanMenuItemTexts(v.scan_settings);
  // The key handling takes the last selectable item from this count: 11, or 12 with the
  // read/verify item.
  w.item_count = static_cast<uint8_t>(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) w.items[i] = texts[i];
}

bool RunScanMenu(Vorn& v) {
  LoadScanSettings(v);
  TextWindow& w = v.scan.menu;
  // The position and the height come from the settings, so they have to be loaded before the
  // window is laid out and opened.
  w.left = v.scan_settings.menu_column;
  w.top = v.scan_settings.menu_row;
  w.width = kScanMenuWidth;
  w.height = static_cast<int8_t>(ScanMenuHeight(v.scan_settings));
  w.title = "Scan Parameters; [SPACE or ENTER]-change";
  w.footer = "[A,D,S,W]-move; [CTRL+ENTER,F4]-finish";
  BuildScanMenuItems(v);
  w.selected = 1;
  OpenTextWindow(v, w);
  bool finished = false;
  while (!HandleMenuKey(v, v.m.keys.ReadKey(), finished)) DrawTextWindow(v, w);
  CloseTextWindow(v, w);
  // Esc skips only the save: changes already made stay in v.scan_settings until the settings are
  // loaded again.
  if (finished) SaveScanSettings(v);
  return finished;
}

}  // namespace vorn
