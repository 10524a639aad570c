// SPDX-License-Identifier: GPL-2.0-or-later
// What SMART keeps for the run: where the drive database is, and the database once read.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vorn {

struct DriveDatabase;

// Where Debian's smartmontools package installs its drive database.
inline constexpr std::string_view kDebianDriveDatabase = "/usr/share/smartmontools/drivedb.h";

struct SmartSettings {
  // The drive database file; empty for none (the built-in attribute names).
  std::filesystem::path drive_database;
  // Read on the first ATTR or HEALTH that needs it, for the rest of the run.
  std::shared_ptr<const DriveDatabase> database;
  bool database_tried = false;
  std::string database_problem;  // why it could not be used, once tried
};

}  // namespace vorn
