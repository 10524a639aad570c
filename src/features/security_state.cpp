#include "features/security_state.h"

#include <array>

#include "device/ata.h"
#include "device/data_phase.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int32_t kIdentifyPolls = 1000;  // 10 s, as ID waits

}  // namespace

std::optional<uint16_t> ReadSecurityWord(Vorn& v) {
  if (WaitNotBusy(v, kIdentifyPolls) != WaitResult::Completed) return std::nullopt;
  WriteRegisters(v, {.head = v.dev.device_bit, .command = ata::kIdentifyDevice},
                 order::kHeadCommand);
  if (WaitDataRequest(v, kIdentifyPolls) != WaitResult::Completed) return std::nullopt;
  std::array<uint16_t, 256> words{};
  ReadDataWords(v, words);
  return words[128];
}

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
  if (!(w & kSecurityEnabled) &&
      (opcode == ata::kSecurityUnlock || opcode == ata::kSecurityDisablePassword))
    return R"(\12No user password is set on the drive.)";
  return {};
}

}  // namespace vorn
