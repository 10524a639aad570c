// vorn.cfg: one "#KEY=value" line per setting, rewritten through ~vorn~.cf~.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

struct DeviceContext;

// The value for a missing file or key: one FFh byte, which no stored value can equal.
inline const std::string kConfigNotFound = "\xFF";

std::string ReadConfigKey(DeviceContext& v, std::string_view key);
void StoreConfigKey(DeviceContext& v, std::string_view key, std::string_view value);

}  // namespace vorn
