// SPDX-License-Identifier: GPL-2.0-or-later
// The identification of a headless --id run: everything ID shows, and the raw words, as JSON
// ("format": "vorn-identify", schema data/vorn-identify.schema.json) or as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "headless/drive_labels.h"

namespace vorn {

struct IdentifyReport {
  DriveLabels labels;
  uint16_t device_number = 0;
  std::array<uint16_t, 256> words{};
  int64_t native_max = -1;  // READ NATIVE MAX ADDRESS, -1 when not read or refused
};

inline constexpr int kIdentifyFormatVersion = 1;

std::string IdentifyJson(const IdentifyReport& r);
std::string IdentifySummary(const IdentifyReport& r);

}  // namespace vorn
