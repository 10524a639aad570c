// SPDX-License-Identifier: GPL-2.0-or-later
// The password as typed and the parameter block of a security command that carries it. Both
// live only for one command and are wiped when it ends, in a way the optimiser keeps; while
// they live, the process leaves no core dump.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorn {

inline constexpr size_t kPasswordChars = 32;

struct SecretPassword {
  SecretPassword();
  ~SecretPassword();
  SecretPassword(const SecretPassword&) = delete;
  SecretPassword& operator=(const SecretPassword&) = delete;

  std::array<uint8_t, kPasswordChars> field{};  // typed characters, blank-padded
  std::array<uint16_t, 256> block{};            // the parameter block, word 0 first

 private:
  int dumpable_;  // the process's setting before
};

// Word 0 is the control word 0000h (the user password, security level high); words 1-16 hold
// the field, character 2k + 1 in the low byte and 2k + 2 in the high byte of word 1 + k; the
// rest is zero.
void BuildPasswordBlock(std::span<const uint8_t, kPasswordChars> field,
                        std::span<uint16_t, 256> block);

}  // namespace vorn
