// SPDX-License-Identifier: GPL-2.0-or-later
// The SMART reading of a headless --smart run as JSON ("format": "vorn-smart", schema
// data/vorn-smart.schema.json) or as text.
#pragma once

#include <string>

#include "headless/drive_labels.h"
#include "headless/smart_reading.h"

namespace vorn {

inline constexpr int kSmartFormatVersion = 1;

std::string_view VerdictName(SmartVerdict v);
std::string SmartJson(const DriveLabels& labels, const SmartReading& s);
std::string SmartSummary(const DriveLabels& labels, const SmartReading& s);

}  // namespace vorn
