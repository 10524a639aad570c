// SPDX-License-Identifier: GPL-2.0-or-later
// What a headless run reads of SMART: the data and thresholds sectors, the decoded attributes
// and the drive's own verdict (SMART RETURN STATUS).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "smart/attribute_table.h"
#include "smart/smart_operations.h"

namespace vorn {

struct Vorn;

enum class SmartVerdict : uint8_t { Passed, ThresholdExceeded, Unknown };

struct SmartReading {
  bool supported = false, enabled = false;  // IDENTIFY words 82 and 85, bit 0
  std::string error;                        // empty when the data sector was read
  SmartSectorReply data, thresholds;
  bool have_thresholds = false;
  std::vector<SmartAttribute> attributes;
  SmartVerdict verdict = SmartVerdict::Unknown;
};

// On the identified drive; reads nothing from a drive without SMART or with SMART off.
SmartReading ReadSmart(Vorn& v);

// The raw value of an attribute, none when the drive does not keep it.
std::optional<uint64_t> RawCount(const SmartReading& s, uint8_t id);
// Any attribute at or below a threshold now.
bool AnyFailingNow(const SmartReading& s);
// 0 healthy, 1 a threshold exceeded (by the verdict or an attribute), 2 SMART not readable.
int SmartExitStatus(const SmartReading& s);

}  // namespace vorn
