// SPDX-License-Identifier: GPL-2.0-or-later
// The attribute definitions for the current drive: from the drive database of the run,
// matched by the model and firmware of the last identification.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "smart/drive_database.h"

namespace vorn {

struct Vorn;

struct DriveDefinitions {
  AttributeDefinitions defs;
  std::string source;  // the matching entry's family, or "defaults"
};

// Reads and parses a database file; false with the reason ("cannot be read", "no entries").
bool LoadDriveDatabase(const std::filesystem::path& file, std::shared_ptr<const DriveDatabase>& out,
                       std::string& problem);

// None when the run has no database or it cannot be read (the reason is kept in
// v.smart.database_problem).
std::optional<DriveDefinitions> DefinitionsForDrive(Vorn& v);

}  // namespace vorn
