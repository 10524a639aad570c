// vorn.cfg: one "#KEY=value" line per setting, rewritten through ~vorn~.cf~.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

struct Vorn;

// The value for a missing file or key: one FFh byte, which no stored value can equal.
inline const std::string kConfigNotFound = "\xFF";

std::string ReadConfigKey(Vorn& v, std::string_view key);
void StoreConfigKey(Vorn& v, std::string_view key, std::string_view value);

}  // namespace vorn
