// SPDX-License-Identifier: GPL-2.0-or-later
// vorn.cfg: one "#KEY=value" line per setting, rewritten through ~vorn~.cf~.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

struct DeviceContext;

// The value for a missing file or key: one FFh byte, which no stored value can equal.
inline const std::string kConfigNotFound = "\xFF";

// vorn.cfg holds a few short lines: a larger file is no configuration of ours, and is neither
// read (every key reads as missing) nor rewritten.
inline constexpr size_t kMaxConfigBytes = size_t{64} * 1024;

std::string ReadConfigKey(DeviceContext& v, std::string_view key);
// True when vorn.cfg is there but larger than kMaxConfigBytes.
bool ConfigFileTooLarge(DeviceContext& v);
void StoreConfigKey(DeviceContext& v, std::string_view key, std::string_view value);

}  // namespace vorn
