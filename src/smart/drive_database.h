// SPDX-License-Identifier: GPL-2.0-or-later
// The drive database that names SMART attributes per model: the C source file of entries
// (family, model expression, firmware expression, warning, presets) that Debian's
// smartmontools package installs as /usr/share/smartmontools/drivedb.h. Its presets name
// attributes and their raw formats ("-v 9,minutes -v 194,tempminmax,Temperature_Celsius").
// Parsing and matching are pure; reading the file belongs to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// How a raw value is shown; the names are the database's.
enum class RawFormat : uint8_t {
  Raw48,
  Raw56,
  Raw64,
  Hex48,
  Hex56,
  Hex64,
  Raw8,
  Raw16,
  Raw16Raw16,
  Raw16Avg16,
  Raw24Raw8,
  Raw24Raw24,
  Raw24Raw32,
  Sec2Hour,
  Min2Hr,
  HalfMin2Hr,
  Msec24Hour32,
  TempMinMax,
  Temp10x,
};

struct AttributeDefinition {
  std::string name;
  RawFormat format = RawFormat::Raw48;
  // The bytes that make the raw value, most significant first: 0-5 the raw bytes, r the
  // reserved byte, v the value, w the worst, z a zero byte. Empty: the format's own.
  std::string byte_order;
};

// Definitions by attribute id; an id without one keeps the built-in name.
using AttributeDefinitions = std::array<std::optional<AttributeDefinition>, 256>;

enum class DriveKind : uint8_t { Unknown, Rotating, SolidState };  // IDENTIFY word 217

struct DriveDatabaseEntry {
  std::string family, model, firmware, warning, presets;
};

struct DriveDatabase {
  std::vector<DriveDatabaseEntry> entries;  // in the file's order, DEFAULT among them
  // Model and firmware expressions, compiled when first needed; one that does not compile
  // matches nothing.
  struct Compiled {
    bool tried = false, ok = false;
    std::regex model, firmware;
  };
  mutable std::vector<Compiled> compiled;
};

// The entries of the file's text: each a brace with five C string literals (adjacent
// literals joined, escapes resolved, comments skipped). False with a reason when the text
// holds none or a brace is malformed.
bool ParseDriveDatabase(std::string_view text, DriveDatabase& out, std::string* problem = nullptr);

// The entry whose model expression matches `model` and whose firmware expression, when it has
// one, matches `firmware`, both as whole strings; the first in the file wins. Entries of USB
// bridges, the version line, the defaults and those whose family starts with "$" are skipped.
const DriveDatabaseEntry* MatchDrive(const DriveDatabase& db, std::string_view model,
                                     std::string_view firmware);

// The DEFAULT entry's presets, then the matching entry's over them. Presets marked HDD are
// not taken for a solid-state drive, nor those marked SSD for a rotating one.
AttributeDefinitions DefinitionsFor(const DriveDatabase& db, std::string_view model,
                                    std::string_view firmware, DriveKind kind);
// Applies the "-v" options of a presets string (others, such as "-F", are skipped).
void ApplyPresets(std::string_view presets, DriveKind kind, AttributeDefinitions& defs);

}  // namespace vorn
