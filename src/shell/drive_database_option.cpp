// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/drive_database_option.h"

#include <memory>

#include "smart/attribute_names.h"
#include "vorn.h"

namespace vorn {

std::string DriveDatabaseProblem(const std::filesystem::path& file) {
  std::shared_ptr<const DriveDatabase> db;
  std::string problem;
  if (LoadDriveDatabase(file, db, problem)) return {};
  return file.string() + ": the drive database " + problem;
}

void UseDriveDatabase(Vorn& v, const std::optional<std::filesystem::path>& named) {
  // Resets the SMART state as a whole, so a path chosen earlier does not survive when neither file
  // below applies.
  v.smart = {};
  if (named) {
    v.smart.drive_database = *named;
    return;
  }
  // With an error_code the lookup does not throw: a failed one counts as no file.
  std::error_code ec;
  if (std::filesystem::exists(kDebianDriveDatabase, ec))
    v.smart.drive_database = kDebianDriveDatabase;
}

}  // namespace vorn
