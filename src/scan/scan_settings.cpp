#include "scan/scan_settings.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "console/text.h"
#include "device/config_file.h"
#include "device/sector_command.h"
#include "vorn.h"

namespace vorn {
namespace {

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
  return ReadNumberKey(v, key) == 1;
}

// The menu position is one signed byte; values beyond it are taken as the nearest byte value,
// and the on-screen rule then moves the menu back onto the screen.
int8_t ToPositionByte(int32_t value) {
  return static_cast<int8_t>(std::clamp<int32_t>(value, std::numeric_limits<int8_t>::min(),
                                                 std::numeric_limits<int8_t>::max()));
}

std::string FlagText(bool on) {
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
  return v.drive.cylinders - 1;
}
// A drive without LBA capacity (CHS only) still numbers its sectors from 0, as the user
// types them: its last one is that of its whole geometry. Never below 0.
int64_t LastLba(const Vorn& v) {
  const DriveInfo& d = v.drive;
  if (LbaCapacity(d) > 0) return LastSectorNumber(d, true);
  return std::clamp<int64_t>(LastSectorNumber(d, false), 0, INT32_MAX);
}

int32_t CylinderSectors(const Vorn& v) {
  const auto hs = static_cast<uint16_t>(v.drive.heads * v.drive.sectors);
  return hs == 0 ? 1 : hs;
}

int32_t CylinderOf(const Vorn& v, int64_t lba) {
  return static_cast<int32_t>(std::clamp<int64_t>(lba / CylinderSectors(v), INT32_MIN, INT32_MAX));
}

int32_t ScanWaitLimit(const Vorn& v) {
  return v.scan_settings.TimeoutSeconds * 100;
}

int32_t ScanBlockLimit(const Vorn& v) {
  return v.scan_settings.TimeoutSeconds * 1000;
}

void LoadScanSettings(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  s.LbaAllowed = DriveAllowsLba(v);
  s.LbaMode = ReadFlagKey(v, "#SCAN_LBA");
  s.StartCylinder = ReadNumberKey(v, "#SCAN_STARTCYL").value_or(0);
  s.StartLba = ReadSectorKey(v, "#SCAN_STARTLBA").value_or(0);
  s.LogEnabled = ReadFlagKey(v, "#SCAN_LOG");
  s.EndCylinder = ReadNumberKey(v, "#SCAN_ENDCYL").value_or(LastCylinder(v));
  s.EndLba = ReadSectorKey(v, "#SCAN_ENDLBA").value_or(LastLba(v));
  s.TimeoutSeconds = ReadNumberKey(v, "#SCAN_TIMEOUT").value_or(kDefaultScanTimeout);
  s.MenuColumn = ToPositionByte(ReadNumberKey(v, "#SCAN_MENUX").value_or(20));
  s.MenuRow = ToPositionByte(ReadNumberKey(v, "#SCAN_MENUY").value_or(5));
  s.StandbyAfterScan = ReadFlagKey(v, "#SCAN_SLEEP");
  s.RemapEnabled = false;
  s.LoopPasses = false;
  s.AdvancedLog = false;
  NormalizeScanSettings(v);
}

void SaveScanSettings(Vorn& v) {
  const ScanSettings& s = v.scan_settings;
  StoreConfigKey(v, "#SCAN_LBA", FlagNumber(s.LbaMode));
  StoreConfigKey(v, "#SCAN_STARTCYL", IntToText(s.StartCylinder));
  StoreConfigKey(v, "#SCAN_STARTLBA", IntToText(s.StartLba));
  StoreConfigKey(v, "#SCAN_LOG", FlagNumber(s.LogEnabled));
  StoreConfigKey(v, "#SCAN_ENDCYL", IntToText(s.EndCylinder));
  StoreConfigKey(v, "#SCAN_ENDLBA", IntToText(s.EndLba));
  StoreConfigKey(v, "#SCAN_TIMEOUT", IntToText(s.TimeoutSeconds));
  StoreConfigKey(v, "#SCAN_MENUX", IntToText(s.MenuColumn));
  StoreConfigKey(v, "#SCAN_MENUY", IntToText(s.MenuRow));
  StoreConfigKey(v, "#SCAN_SLEEP", FlagNumber(s.StandbyAfterScan));
}

void NormalizeScanSettings(Vorn& v) {
  ScanSettings& s = v.scan_settings;
  const int32_t last_cylinder = LastCylinder(v);
  const int64_t last_lba = LastLba(v);
  // A negative start would address sectors before the drive's first: it means the first.
  if (s.StartCylinder < 0) s.StartCylinder = 0;
  if (s.StartLba < 0) s.StartLba = 0;
  if (s.EndCylinder < s.StartCylinder) s.EndCylinder = last_cylinder;
  if (s.StartCylinder > last_cylinder) s.StartCylinder = 0;
  if (s.StartLba > last_lba) s.StartLba = 0;
  if (s.EndCylinder > last_cylinder) s.EndCylinder = last_cylinder;
  if (s.EndLba > last_lba || s.EndLba == 0) s.EndLba = last_lba;
  if (!ValidScanTimeout(s.TimeoutSeconds)) s.TimeoutSeconds = kDefaultScanTimeout;
  if (!s.LbaAllowed) s.LbaMode = false;
  if (s.MenuColumn + kScanMenuWidth > 80) s.MenuColumn = 2;
  if (s.MenuRow + kScanMenuHeight > 25) s.MenuRow = 2;
  if (s.MenuColumn + kScanMenuWidth < 1) s.MenuColumn = 2;
  if (s.MenuRow + kScanMenuHeight < 1) s.MenuRow = 2;
  if (s.EndCylinder == 0) s.EndCylinder = last_cylinder;
}

std::array<std::string, kScanMenuItems> ScanMenuItemTexts(const ScanSettings& s) {
  return {
      R"(\15Scan in : \14)" + std::string(s.LbaMode ? "LBA" : "CHS"),
      R"(\15Starting CYL : \14)" + IntToText(s.StartCylinder),
      R"(\15Starting LBA : \14)" + IntToText(s.StartLba),
      R"(\15LOG : \14)" + FlagText(s.LogEnabled),
      R"(\15Remap : \14)" + FlagText(s.RemapEnabled),
      R"(\15Ending CYL : \14)" + IntToText(s.EndCylinder),
      R"(\15Ending LBA : \14)" + IntToText(s.EndLba),
      R"(\15Timeout(sec) : \14)" + IntToText(s.TimeoutSeconds),
      R"(\15Advanced LBA log for copy : \14)" + FlagText(s.AdvancedLog),
      R"(\15Standby after scan : \14)" + FlagText(s.StandbyAfterScan),
      R"(\15Loop the test/repair : \14)" + FlagText(s.LoopPasses),
  };
}

}  // namespace vorn
