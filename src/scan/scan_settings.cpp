// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan_settings.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "console/text.h"
#include "device/ata.h"
#include "device/config_file.h"
#include "device/sector_command.h"
#include "vorn.h"

namespace vorn {
namespace {

// Moves the scan settings between the config's #SCAN_ keys and v.scan_settings, and holds them to
// what the drive allows. LoadScanSettings reads the keys, with a fallback for those missing or
// without a number, and passes the result through NormalizeScanSettings, which the menu also calls
// after each change. SaveScanSettings writes the values as they stand, so they should be
// normalized by then. The geometry helpers take their limits from v.drive and serve the prompts
// and the passes as well.
std::optional<int32_t> ReadNumberKey(Vorn& v, std::string_view key) {
  const std::string value = ReadConfigKey(v, key);
  if (value == kConfigNotFound) return std::nullopt;
  return TextToInt(value);
}

std::optional<int64_t> ReadSectorKey(Vorn& v, std::string_view key) {
  const std::string value = ReadConfigKey(v, key);
  if (value == kConfigNotFound) return std::nullopt;
  return TextToSector(value);
}

bool ReadFlagKey(Vorn& v, std::string_view key) {
  // An empty optional never equals 1, so a missing key, a bad number and any number but 1 all mean
  // off.
  return ReadNumberKey(v, key) == 1;
}

// The menu position is one signed byte; values beyond it are taken as the nearest byte value,
// and the on-screen rule then moves the menu back onto the screen.
int8_t ToPositionByte(int32_t value) {
  // Without the clamp the cast would wrap: 300 would become 44, a column that looks valid, instead
  // of 127, which NormalizeScanSettings recognizes as off the screen.
  return static_cast<int8_t>(std::clamp<int32_t>(value, std::numeric_limits<int8_t>::min(),
                                                 std::numeric_limits<int8_t>::max()));
}

std::string FlagText(bool on) {
  // Both texts are three characters long, so switching an option does not change the length of its
  // line.
  return on ? "ON " : "OFF";
}
std::string FlagNumber(bool on) {
  return on ? "1" : "0";
}

}  // namespace

bool DriveAllowsLba(const Vorn& v) {
  return UsesLbaMode(v.drive);
}

int32_t LastCylinder(const Vorn& v) {
  // Cylinders count from 0: a drive with 1024 of them ends at 1023.
  return v.drive.cylinders - 1;
}
// A drive without LBA capacity (CHS only) still numbers its sectors from 0, as the user
// types them: its last one is that of its whole geometry. Never below 0.
int64_t LastLba(const Vorn& v) {
  const DriveInfo& d = v.drive;
  if (LbaCapacity(d) > 0) return LastSectorNumber(d, true);
  // The geometry's result is also capped at the largest 32-bit number.
  return std::clamp<int64_t>(LastSectorNumber(d, false), 0, INT32_MAX);
}

int32_t CylinderSectors(const Vorn& v) {
  const auto hs = static_cast<uint16_t>(v.drive.heads * v.drive.sectors);
  // Never returns 0, because CylinderOf divides by it; a product of 0 counts as 1. With 16 heads
  // and 63 sectors it is 1008.
  return hs == 0 ? 1 : hs;
}

int32_t CylinderOf(const Vorn& v, int64_t lba) {
  // Division rounds down: LBA 2000000 at 1008 sectors to a cylinder is cylinder 1984. The clamp
  // matters for 48-bit sector numbers over a small divisor, whose quotient would not fit 32 bits.
  return static_cast<int32_t>(std::clamp<int64_t>(lba / CylinderSectors(v), INT32_MIN, INT32_MAX));
}

int32_t ScanWaitLimit(const Vorn& v) {
  return v.scan_settings.timeout_seconds * 100;
}

int32_t ScanBlockLimit(const Vorn& v) {
  // TimeBlock compares this with its count of polls: a timeout of 60 allows 60000.
  return v.scan_settings.timeout_seconds * 1000;
}

uint8_t ScanBlockCommand(const ScanSettings& s) {
  // The command must agree with read_mode, by which TimeAndClassify also chooses the timing loop:
  // a read has data to drain, a verify has none.
  return s.read_mode ? ata::kReadSectors : ata::kReadVerifySectorsNoRetry;
}

void LoadScanSettings(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  // NormalizeScanSettings at the end needs this to switch LBA mode off on a drive without it.
  s.lba_allowed = DriveAllowsLba(v);
  s.lba_mode = ReadFlagKey(v, "#SCAN_LBA");
  s.start_cylinder = ReadNumberKey(v, "#SCAN_STARTCYL").value_or(0);
  s.start_lba = ReadSectorKey(v, "#SCAN_STARTLBA").value_or(0);
  s.log_enabled = ReadFlagKey(v, "#SCAN_LOG");
  // Without the end keys the range runs to the end of the drive.
  s.end_cylinder = ReadNumberKey(v, "#SCAN_ENDCYL").value_or(LastCylinder(v));
  s.end_lba = ReadSectorKey(v, "#SCAN_ENDLBA").value_or(LastLba(v));
  s.timeout_seconds = ReadNumberKey(v, "#SCAN_TIMEOUT").value_or(kDefaultScanTimeout);
  s.menu_column = ToPositionByte(ReadNumberKey(v, "#SCAN_MENUX").value_or(20));
  s.menu_row = ToPositionByte(ReadNumberKey(v, "#SCAN_MENUY").value_or(5));
  s.standby_after_scan = ReadFlagKey(v, "#SCAN_SLEEP");
  // The mere presence of the key, whatever its value, adds the read/verify item to the menu.
  s.mode_item = ReadConfigKey(v, "#SCAN_READ") != kConfigNotFound;
  s.read_mode = s.mode_item && ReadFlagKey(v, "#SCAN_READ");
  // These three have no key and are not saved, so each load starts with them off.
  s.remap_enabled = false;
  s.loop_passes = false;
  s.advanced_log = false;
  NormalizeScanSettings(v);
}

void SaveScanSettings(Vorn& v) {
  const ScanSettings& s = v.scan_settings;
  StoreConfigKey(v, "#SCAN_LBA", FlagNumber(s.lba_mode));
  StoreConfigKey(v, "#SCAN_STARTCYL", IntToText(s.start_cylinder));
  StoreConfigKey(v, "#SCAN_STARTLBA", IntToText(s.start_lba));
  StoreConfigKey(v, "#SCAN_LOG", FlagNumber(s.log_enabled));
  StoreConfigKey(v, "#SCAN_ENDCYL", IntToText(s.end_cylinder));
  StoreConfigKey(v, "#SCAN_ENDLBA", IntToText(s.end_lba));
  StoreConfigKey(v, "#SCAN_TIMEOUT", IntToText(s.timeout_seconds));
  StoreConfigKey(v, "#SCAN_MENUX", IntToText(s.menu_column));
  StoreConfigKey(v, "#SCAN_MENUY", IntToText(s.menu_row));
  StoreConfigKey(v, "#SCAN_SLEEP", FlagNumber(s.standby_after_scan));
  // A config without the key does not gain one unless read mode is on.
  if (s.mode_item || s.read_mode) StoreConfigKey(v, "#SCAN_READ", FlagNumber(s.read_mode));
}

// Corrects the settings in place. The order of the steps matters, since later ones test values
// that earlier ones may have changed.
void NormalizeScanSettings(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  const int32_t last_cylinder = LastCylinder(v);
  const int64_t last_lba = LastLba(v);
  // A negative start would address sectors before the drive's first: it means the first.
  if (s.start_cylinder < 0) s.start_cylinder = 0;
  if (s.start_lba < 0) s.start_lba = 0;
  // Tested before the start is corrected: with a last cylinder of 999, a start of 5000 and an end
  // of 100 become 0 and 999. The other way round the end would stay at 100.
  if (s.end_cylinder < s.start_cylinder) s.end_cylinder = last_cylinder;
  if (s.start_cylinder > last_cylinder) s.start_cylinder = 0;
  if (s.start_lba > last_lba) s.start_lba = 0;
  if (s.end_cylinder > last_cylinder) s.end_cylinder = last_cylinder;
  // An end of 0 stands for the last sector, not for a range of one sector.
  if (s.end_lba > last_lba || s.end_lba == 0) s.end_lba = last_lba;
  if (!ValidScanTimeout(s.timeout_seconds)) s.timeout_seconds = kDefaultScanTimeout;
  if (!s.lba_allowed) s.lba_mode = false;
  // These four checks keep the window within 80 columns and 25 rows. The sums below 1 come from
  // negative positions, which the signed byte allows.
  if (s.menu_column + kScanMenuWidth > 80) s.menu_column = 2;
  if (s.menu_row + ScanMenuHeight(s) > 25) s.menu_row = 2;
  if (s.menu_column + kScanMenuWidth < 1) s.menu_column = 2;
  if (s.menu_row + ScanMenuHeight(s) < 1) s.menu_row = 2;
  // As with the LBA, an end cylinder of 0 means the last one.
  if (s.end_cylinder == 0) s.end_cylinder = last_cylinder;
}

// The order of the lines is the numbering ChangeItem switches on, so a line added or moved here
// needs the matching case there.
std::vector<std::string> ScanMenuItemTexts(const ScanSettings& s) {
  std::vector<std::string> items{
      R"(\15Scan in : \14)" + std::string(s.lba_mode ? "LBA" : "CHS"),
      R"(\15Starting CYL : \14)" + IntToText(s.start_cylinder),
      R"(\15Starting LBA : \14)" + IntToText(s.start_lba),
      R"(\15LOG : \14)" + FlagText(s.log_enabled),
      R"(\15Remap : \14)" + FlagText(s.remap_enabled),
      R"(\15Ending CYL : \14)" + IntToText(s.end_cylinder),
      R"(\15Ending LBA : \14)" + IntToText(s.end_lba),
      R"(\15Timeout(sec) : \14)" + IntToText(s.timeout_seconds),
      R"(\15Advanced LBA log for copy : \14)" + FlagText(s.advanced_log),
      R"(\15Standby after scan : \14)" + FlagText(s.standby_after_scan),
      R"(\15Loop the test/repair : \14)" + FlagText(s.loop_passes),
  };
  // Comes last so that items 1 to 11 keep their numbers whether or not it is shown. READ is padded
  // to the length of VERIFY.
  if (s.mode_item)
    items.push_back(R"(\15Scan by : \14)" + std::string(s.read_mode ? "READ  " : "VERIFY"));
  return items;
}

}  // namespace vorn
