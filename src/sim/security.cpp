// SPDX-License-Identifier: GPL-2.0-or-later
// The security feature set: SET PASSWORD, UNLOCK, DISABLE PASSWORD and FREEZE LOCK with the
// user and master passwords, the lock at power-on, the freeze until the next power-on, and the
// attempt counter: five wrong UNLOCKs on a locked drive and it refuses UNLOCK until the next
// power-on. Passwords are kept as digests.
#include <string.h>

#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

constexpr uint64_t kBlockUs = 2000;  // checking the block against the reserved area
constexpr uint8_t kMaxAttempts = 5;

bool HasSecurity(const SimDrive& d) {
  return *d.desc.features & kFeatSecurity;
}

struct Block {
  bool master = false, maximum = false;
  PasswordDigest digest{};
};

Block ReadBlock(const SimDrive& d) {
  Block b;
  b.master = d.buf[0] & 0x0001;
  b.maximum = d.buf[0] & 0x0100;
  std::array<uint8_t, 32> field{};
  for (size_t k = 0; k < 16; ++k) {
    field[2 * k] = static_cast<uint8_t>(d.buf[1 + k]);
    field[2 * k + 1] = static_cast<uint8_t>(d.buf[1 + k] >> 8);
  }
  b.digest = DigestPassword(field, d.nv.salt);
  explicit_bzero(field.data(), field.size());
  return b;
}

// True when the block's password opens the drive: the user password, or the master
// password while the level is high.
bool Matches(const SimDrive& d, const Block& b) {
  if (b.master) return !d.nv.level_maximum && d.nv.master_password == b.digest;
  return d.nv.user_password == b.digest;
}

void CountWrongAttempt(SimDrive& d) {
  if (++d.unlock_attempts >= kMaxAttempts) d.attempts_expired = true;
}

void Wipe(SimDrive& d) {
  d.buf.fill(0);
}

// Refuses at once, before any data phase, or takes the parameter block.
void TakeBlockOr(SimDrive& d, bool allowed, Step on_block) {
  if (!HasSecurity(d) || !allowed) return d.Finish(kCommandUs, ata::kErrorAbrt);
  d.AcceptData(on_block);
}

}  // namespace

void PowerOnSecurity(SimDrive& d) {
  d.locked = HasSecurity(d) && d.nv.security_enabled;
  d.unlock_attempts = 0;
  d.attempts_expired = false;
  d.frozen = false;
}

void CmdSecuritySetPassword(SimDrive& d) {
  TakeBlockOr(d, !d.locked && !d.frozen, [](SimDrive& x) {
    const Block b = ReadBlock(x);
    Wipe(x);
    const DriveState before = x.nv;
    if (b.master) {
      x.nv.master_password = b.digest;
    } else {
      x.nv.user_password = b.digest;
      x.nv.security_enabled = true;
      x.nv.level_maximum = b.maximum;
    }
    x.Finish(kBlockUs, x.SaveChange(before) ? 0 : ata::kErrorAbrt);
  });
}

void CmdSecurityUnlock(SimDrive& d) {
  TakeBlockOr(d, d.nv.security_enabled && !d.attempts_expired && !d.frozen, [](SimDrive& x) {
    const Block b = ReadBlock(x);
    Wipe(x);
    if (!Matches(x, b)) {
      if (x.locked) CountWrongAttempt(x);
      return x.Finish(kBlockUs, ata::kErrorAbrt);
    }
    x.locked = false;
    x.unlock_attempts = 0;
    x.Finish(kBlockUs);
  });
}

void CmdSecurityDisable(SimDrive& d) {
  TakeBlockOr(d, d.nv.security_enabled && !d.locked && !d.frozen, [](SimDrive& x) {
    const Block b = ReadBlock(x);
    Wipe(x);
    if (!Matches(x, b)) return x.Finish(kBlockUs, ata::kErrorAbrt);
    const DriveState before = x.nv;
    x.nv.security_enabled = false;
    x.nv.level_maximum = false;
    x.nv.user_password.reset();
    x.Finish(kBlockUs, x.SaveChange(before) ? 0 : ata::kErrorAbrt);
  });
}

// A locked drive cannot be frozen; a frozen one takes no other security command until the
// next power-on.
void CmdSecurityFreezeLock(SimDrive& d) {
  if (!HasSecurity(d) || d.locked) return d.Finish(kCommandUs, ata::kErrorAbrt);
  d.frozen = true;
  d.Finish(kCommandUs);
}

}  // namespace vorn::sim
