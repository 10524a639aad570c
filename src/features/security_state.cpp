// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/security_state.h"

#include "device/ata.h"
#include "device/identify.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int32_t kIdentifyPolls = 1000;  // 10 s, as ID waits

}  // namespace

std::optional<uint16_t> ReadSecurityWord(Vorn& v) {
  const IdentifyReply id = ReadIdentify(v, kIdentifyPolls);
  // A failed read must not come back as 0: RefusalReason would take a zero word for a drive
  // without the security feature set.
  if (id.wait != WaitResult::Completed) return std::nullopt;
  return id.words[128];
}

// The first test that matches decides, so the order matters when several bits are set. For UNLOCK,
// 0017h (supported, enabled, locked, count expired) gives the expired count and 0007h the wrong
// password; for any other opcode 0007h gives the advice to unlock first.
std::string_view RefusalReason(uint16_t w, uint8_t opcode) {
  if (!(w & kSecuritySupported)) return R"(\12The drive has no security feature set.)";
  // The count is what stops UNLOCK for the rest of the power-on: it comes first.
  if ((w & kSecurityCountExpired) && opcode == ata::kSecurityUnlock)
    return "\\12The attempt count expired: five wrong passwords.\r\n"
           "\\07Power the drive off and on before the next try.";
  if (w & kSecurityFrozen)
    return "\\12The drive is frozen: no security command until\r\n"
           "\\07its next power-on (a BIOS may freeze it at boot).";
  if ((w & kSecurityLocked) && opcode == ata::kSecurityUnlock)
    return R"(\12Wrong password: the drive is still locked.)";
  if (w & kSecurityLocked) return R"(\12The drive is locked: UNLOCK it first.)";
  // With 0001h, UNLOCK and DISPWD end here, as both need a password already set; setting a
  // password does not, so it gets the empty answer.
  if (!(w & kSecurityEnabled) &&
      (opcode == ata::kSecurityUnlock || opcode == ata::kSecurityDisablePassword))
    return R"(\12No user password is set on the drive.)";
  return {};
}

}  // namespace vorn
