// SPDX-License-Identifier: GPL-2.0-or-later
// The loader in the first 446 bytes of the boot record (boot_loader.asm).
#pragma once

#include <cstdint>
#include <span>

namespace vorn {

inline constexpr size_t kBootCodeSize = 446;

std::span<const uint8_t, kBootCodeSize> BootCode();

}  // namespace vorn
