// SPDX-License-Identifier: GPL-2.0-or-later
// What a simulated drive keeps across power cycles, and its file beside the media image.
// The file is replaced atomically (temporary file, fsync, rename), so a process killed in
// the middle of a save leaves either the old state or the new one, never a torn file. It is
// readable by its owner only, and its password digests are salted per drive.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::sim {

using PasswordDigest = std::array<uint8_t, 32>;
using PasswordSalt = std::array<uint8_t, 16>;
// SMART log entries as the logs hold them: an error log data structure (five commands and the
// error) and a self-test descriptor.
using ErrorLogEntry = std::array<uint8_t, 90>;
using SelfTestLogEntry = std::array<uint8_t, 24>;

struct DriveState {
  PasswordSalt salt{};                  // of this drive's password digests
  std::optional<uint64_t> max_sectors;  // non-volatile SET MAX ADDRESS, in user sectors
  bool security_enabled = false;
  bool level_maximum = false;
  std::optional<PasswordDigest> user_password, master_password;  // digests only
  bool smart_enabled = true;
  bool autosave = true;
  uint8_t aam_level = 0xFE;           // below 80h: acoustic management disabled
  uint8_t self_test_status = 0;       // SMART byte 363 when no test runs
  uint8_t offline_status = 0;         // SMART byte 362
  std::vector<uint64_t> reallocated;  // sorted LBAs moved to spare sectors
  // A drive answering with a real drive's SMART data shows that sector as it is until its
  // own state changes it; from then on bytes 362 and 363 are offline_status and
  // self_test_status.
  bool own_smart_sector = false;
  // SMART's counters: powered-on time, power-ons and spin-ups.
  uint32_t power_on_seconds = 0, power_cycles = 0, start_stops = 0;
  // The SMART logs, oldest entry first: the last five errors and the count of all, the last
  // 21 self-tests.
  std::vector<ErrorLogEntry> error_log;
  uint16_t error_count = 0;
  std::vector<SelfTestLogEntry> self_test_log;
  friend bool operator==(const DriveState&, const DriveState&) = default;
};

// The state file of a media image: "<image>.state".
std::filesystem::path StateFileOf(const std::filesystem::path& media);
std::string FormatDriveState(const DriveState& s);
// Where and why a state text is refused.
struct StateProblem {
  int line = 0;
  std::string what;
};
// Reads the current format and the first one, whose unsalted digests are salted on reading
// (a fresh salt), so the drive's next save stores them salted.
bool ParseDriveState(std::string_view text, DriveState& out, StateProblem* problem = nullptr);
// A missing file leaves `out` as it is and succeeds; a damaged one fails with a message that
// names the file and the line ("FILE:LINE: ...").
bool LoadDriveState(const std::filesystem::path& file, DriveState& out, std::string& error);
bool SaveDriveState(const std::filesystem::path& file, const DriveState& s, std::string& error);

// The 32-byte password field as a digest, so that no password is kept in the clear.
PasswordDigest DigestPassword(const std::array<uint8_t, 32>& field, const PasswordSalt& salt);
// The two steps of DigestPassword: the first format's unsalted digest, then the salt.
PasswordDigest UnsaltedDigest(const std::array<uint8_t, 32>& field);
PasswordDigest SaltDigest(const PasswordDigest& unsalted, const PasswordSalt& salt);
PasswordSalt NewSalt();
// The digest of a password no one knows: a drive shipped locked with a password the bench
// does not give.
PasswordDigest UnknownPasswordDigest();
std::array<uint8_t, 32> PasswordField(std::string_view text);  // blank-padded

}  // namespace vorn::sim
