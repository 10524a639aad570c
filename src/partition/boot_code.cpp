// SPDX-License-Identifier: GPL-2.0-or-later
#include "partition/boot_code.h"

namespace vorn {
namespace {

// nasm assembles boot_loader.asm into this table while the program builds.
constexpr uint8_t kBootLoader[] = {
#include "partition/boot_loader.inc"
};
static_assert(sizeof kBootLoader == kBootCodeSize);

}  // namespace

std::span<const uint8_t, kBootCodeSize> BootCode() {
  return std::span<const uint8_t, kBootCodeSize>(kBootLoader);
}

}  // namespace vorn
