// SPDX-License-Identifier: GPL-2.0-or-later
// What to scan and how: the settings the parameters menu edits and the engine reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

struct Vorn;

struct ScanSettings {
  bool lba_mode = false;
  bool loop_passes = false;
  int32_t start_cylinder = 0;
  int32_t end_cylinder = 0;  // inclusive
  int64_t start_lba = 0;     // sector numbers reach 48 bits
  int64_t end_lba = 0;       // inclusive
  int32_t timeout_seconds = 10;
  bool log_enabled = false;
  bool remap_enabled = false;
  bool advanced_log = false;
  bool lba_allowed = false;
  bool standby_after_scan = false;
  // Each block read with READ SECTORS and its data thrown away, rather than verified: some
  // drives and bridges complete READ VERIFY without touching the media.
  bool read_mode = false;
  // The menu shows its line for the mode once vorn.cfg holds #SCAN_READ, so that the menu of
  // a configuration without it stays the eleven lines it always was.
  bool mode_item = false;
  int8_t menu_column = 20;
  int8_t menu_row = 5;
};

inline constexpr int kScanMenuWidth = 43;
inline constexpr int kScanMenuItems = 11;
inline constexpr int kScanModeItem = 12;  // the line for the mode, when shown
constexpr int ScanMenuItemCount(const ScanSettings& s) {
  return s.mode_item ? kScanModeItem : kScanMenuItems;
}
constexpr int ScanMenuHeight(const ScanSettings& s) {
  return ScanMenuItemCount(s) + 1;
}
inline constexpr int32_t kDefaultScanTimeout = 10;
inline constexpr int32_t kMinScanTimeout = 1, kMaxScanTimeout = 200;
constexpr bool ValidScanTimeout(int32_t seconds) {
  return seconds >= kMinScanTimeout && seconds <= kMaxScanTimeout;
}

// Word 49 bit 9 and a capacity above one sector: the drive can be scanned by LBA.
bool DriveAllowsLba(const Vorn& v);
int32_t LastCylinder(const Vorn& v);
// The LBA capacity minus one, or for a CHS-only drive the last sector of its geometry.
int64_t LastLba(const Vorn& v);
// Heads x sectors per track, in 16 bits as the drive reports them: the sectors of one
// cylinder. Never 0, so that an unidentified drive cannot divide by zero.
int32_t CylinderSectors(const Vorn& v);
// The cylinder that holds `lba`, at most the largest signed 32-bit number.
int32_t CylinderOf(const Vorn& v, int64_t lba);
// The time-out setting as a wait limit: polls of 10 ms.
int32_t ScanWaitLimit(const Vorn& v);
// The time-out setting as the block timer's limit: its polls are 500 us apart.
int32_t ScanBlockLimit(const Vorn& v);
// The command of a block: READ VERIFY SECTORS without retries, or READ SECTORS in read mode.
uint8_t ScanBlockCommand(const ScanSettings& s);

void LoadScanSettings(Vorn& v);
void SaveScanSettings(Vorn& v);
void NormalizeScanSettings(Vorn& v);
// The item texts for the current values, colour markup included.
std::vector<std::string> ScanMenuItemTexts(const ScanSettings& s);
// Rebuilds the menu window's items from the current settings.
void BuildScanMenuItems(Vorn& v);

}  // namespace vorn
