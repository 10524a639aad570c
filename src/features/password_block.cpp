// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/password_block.h"

#include <string.h>
#include <sys/prctl.h>

#include <algorithm>

namespace vorn {

// No core dump while the password lives: a dump taken then would hold it, here and in every
// copy on its way to the drive (each wiped after use). Restored as it was afterwards.
SecretPassword::SecretPassword() : dumpable_(::prctl(PR_GET_DUMPABLE)) {
  ::prctl(PR_SET_DUMPABLE, 0);
}

SecretPassword::~SecretPassword() {
  explicit_bzero(field.data(), sizeof field);
  explicit_bzero(block.data(), sizeof block);
  if (dumpable_ > 0) ::prctl(PR_SET_DUMPABLE, dumpable_);
}

void BuildPasswordBlock(std::span<const uint8_t, kPasswordChars> field,
                        std::span<uint16_t, 256> block) {
  std::fill(block.begin(), block.end(), uint16_t{0});
  for (size_t k = 0; k < kPasswordChars / 2; ++k)
    block[1 + k] = static_cast<uint16_t>(field[2 * k] | field[2 * k + 1] << 8);
}

}  // namespace vorn
