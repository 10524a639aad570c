// SPDX-License-Identifier: GPL-2.0-or-later
// The drive's security state as IDENTIFY word 128 reports it, read without printing, and the
// sentences that tell a user why a security command or SET MAX was refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

struct Vorn;

inline constexpr uint16_t kSecuritySupported = 0x0001, kSecurityEnabled = 0x0002,
                          kSecurityLocked = 0x0004, kSecurityFrozen = 0x0008,
                          kSecurityCountExpired = 0x0010;

// IDENTIFY DEVICE for word 128 alone; none when the drive did not answer. The last ID's
// words (v.drive) are left as they are.
std::optional<uint16_t> ReadSecurityWord(Vorn& v);

// Why the command `opcode` (a security command or SET MAX ADDRESS) was refused, as one or two
// markup lines separated by CR LF; empty when word 128 does not tell.
std::string_view RefusalReason(uint16_t word128, uint8_t opcode);

}  // namespace vorn
