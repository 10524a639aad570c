// SPDX-License-Identifier: GPL-2.0-or-later
// The attribute table of SMART ATTR: the thirty 12-byte entries of the data sector (bytes
// 2-361: id, flags word, value, worst, six raw bytes, one reserved) joined by id with the
// thresholds sector's entries (id, threshold). Decoding and line layout are pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "smart/drive_database.h"
#include "smart/smart_operations.h"

namespace vorn {

struct SmartAttribute {
  uint8_t id = 0;
  uint16_t flags = 0;
  uint8_t value = 0, worst = 0;
  std::optional<uint8_t> threshold;  // none when the thresholds are unknown
  uint64_t raw = 0;                  // 48 bits, low byte first in the sector
  uint8_t reserved = 0;              // the entry's last byte, which some formats use
};

enum class AttributeState : uint8_t { Ok, FailingNow, FailedInPast };

inline constexpr uint8_t kAttrReallocated = 5, kAttrPending = 197, kAttrUncorrectable = 198;

// The entries in their order in the sector, empty slots (id 0) left out. `thresholds` is null
// when they could not be read.
std::vector<SmartAttribute> DecodeAttributes(const SmartSector& data,
                                             const SmartSector* thresholds);
// A threshold of 0 means "always passing"; otherwise a value at or below the threshold fails
// now, and a worst value at or below it failed in the past.
AttributeState StateOf(const SmartAttribute& a);
// A short name from the table of well-known ids; empty when the id is not in it.
std::string_view AttributeName(uint8_t id);
// Degrees Celsius of a temperature attribute (its raw value's low byte), else none.
std::optional<int> Degrees(const SmartAttribute& a);

// The name and raw format of `a`: from `defs` (the drive database) where it defines the id,
// else the built-in name ("(unknown)" for an id not in it), temperatures 190 and 194 with
// their range and every other raw value as one number.
AttributeDefinition DefinitionOf(const SmartAttribute& a, const AttributeDefinitions* defs);

// Rows of at most 58 characters, as markup. The columns never move: a name is cut to its
// column, and a raw value too long for its column goes onto a row of its own below,
// ending where the column ends.
std::string AttributeHeader();
std::vector<std::string> AttributeRows(const SmartAttribute& a,
                                       const AttributeDefinitions* defs = nullptr);
// The rows joined by line breaks (CR LF).
std::string AttributeLine(const SmartAttribute& a, const AttributeDefinitions* defs = nullptr);
std::string AttributeLegend();
// The reallocated, pending and uncorrectable counts (raw values), "-" where absent.
std::string AttributeSummary(const std::vector<SmartAttribute>& attributes);
bool AnyMarked(const std::vector<SmartAttribute>& attributes);

}  // namespace vorn
