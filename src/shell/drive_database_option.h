// SPDX-License-Identifier: GPL-2.0-or-later
// --drivedb FILE: the drive database that names SMART attributes for the run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

struct Vorn;

// Empty when `file` is a drive database VORN can read, else why not ("FILE: the drive
// database cannot be read"), for the one line on stderr before the screen is taken.
std::string DriveDatabaseProblem(const std::filesystem::path& file);
// The run's database: `named` when given, else Debian's installed file when present, else
// none (the built-in names). It is read when ATTR first needs it.
void UseDriveDatabase(Vorn& v, const std::optional<std::filesystem::path>& named);

}  // namespace vorn
