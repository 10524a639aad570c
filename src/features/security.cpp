#include "features/security.h"

#include <string_view>

#include "console/line_input.h"
#include "console/markup.h"
#include "device/ata.h"
#include "device/channels.h"
#include "device/data_phase.h"
#include "device/identify.h"
#include "device/identify_decode.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "drive/init_standby.h"
#include "features/password_block.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int32_t kDataRequestLimit = 200;  // about 2 s

// Asks for the password and sends it with `opcode`; an empty line touches nothing. The
// password shows only as one mask character per typed character, and the buffers that held
// it are wiped when the command ends.
void SendPassword(Vorn& v, uint8_t opcode, std::string_view failure) {
  PrintMarkup(v, R"(\09Type password max 32sym (empty line for cancel):\07)");
  LineBreak(v);
  SecretPassword secret;
  if (ReadSecretLine(v, secret.field) == 0) return;
  WriteRegisters(v, {.head = LegacySelect(v.dev.device_bit), .command = opcode},
                 order::kHeadCommand);
  if (WaitDataRequest(v, kDataRequestLimit) != WaitResult::Completed) {
    PrintMarkup(v, failure);
    LineBreak(v);
    return;
  }
  BuildPasswordBlock(secret.field, secret.block);
  WriteDataWords(v, secret.block);
}

void Done(Vorn& v) {
  PrintMarkup(v, R"(\02Done.)");
  LineBreak(v);
}

}  // namespace

void PWD(Vorn& v) {
  I(v);
  if (DecodeIdentify(v.drive.identify).security) {
    SendPassword(v, ata::kSecuritySetPassword, R"(\12Fail.))");
  } else {
    PrintMarkup(v, R"(\07This drive has no support security cmds...)");
    LineBreak(v);
  }
  Done(v);
}

void UNLOCK(Vorn& v) {
  SendPassword(v, ata::kSecurityUnlock, R"(\12Fail.)");
  Done(v);
}

void DISPWD(Vorn& v) {
  SendPassword(v, ata::kSecurityDisablePassword, R"(\12Fail.)");
  Done(v);
}

}  // namespace vorn
