// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/security.h"

#include <optional>
#include <string_view>

#include "console/cp866.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "device/ata.h"
#include "device/channels.h"
#include "device/data_phase.h"
#include "device/identify.h"
#include "device/identify_decode.h"
#include "device/status_flags.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "drive/init_standby.h"
#include "features/password_block.h"
#include "features/questions.h"
#include "features/security_state.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int32_t kDataRequestLimit = 200;  // about 2 s
// A drive checks the block in milliseconds; 10 s covers a slow one, and Esc ends it sooner.
constexpr int32_t kOutcomePolls = 1000;

enum class Outcome : uint8_t {
  Accepted,
  RefusedAtOnce,      // no DRQ for the block: ERR, no answer or Esc
  RefusedAfterBlock,  // ERR once the block was checked
  NoOutcome,          // the drive stayed busy, or Esc, after the block
};

struct Command {
  uint8_t opcode;
  std::string_view failure;  // "\12Fail." ("\12Fail.)" for PWD)
};

void Line(Vorn& v, std::string_view markup) {
  PrintMarkup(v, markup);
  LineBreak(v);
}

// Issues the command and sends the block; then waits for the drive to judge it.
Outcome Send(Vorn& v, uint8_t opcode, std::span<const uint8_t, kPasswordChars> field,
             std::span<uint16_t, 256> block) {
  WriteRegisters(v, {.head = LegacySelect(v.dev.device_bit), .command = opcode},
                 order::kHeadCommand);
  if (WaitDataRequest(v, kDataRequestLimit) != WaitResult::Completed) return Outcome::RefusedAtOnce;
  BuildPasswordBlock(field, block);
  WriteDataWords(v, block);
  // Done once neither busy nor asking for data: a DRQ still up means the block was not taken.
  const WaitResult w =
      RunWait(v, {.awaited = [](const StatusFlags& f) { return !f.busy && !f.dreq; },
                  .polls = kOutcomePolls,
                  .timeout_at = kOutcomePolls,
                  .poll = {PollStep::Refresh, PollStep::Esc, PollStep::Wait},
                  .busy_aware = true});
  if (w != WaitResult::Completed) return Outcome::NoOutcome;
  return v.flags.err ? Outcome::RefusedAfterBlock : Outcome::Accepted;
}

// "Fail." and, where word 128 tells it, why; the word as read.
std::optional<uint16_t> ReportRefusal(Vorn& v, const Command& c) {
  Line(v, c.failure);
  const std::optional<uint16_t> word = ReadSecurityWord(v);
  if (word) {
    const std::string_view reason = RefusalReason(*word, c.opcode);
    if (!reason.empty()) Line(v, reason);
  }
  return word;
}

// Other tools and many BIOSes pad a password with zeros where this one pads with blanks; a
// drive locked there opens only with the zero-padded form. The try costs an attempt.
bool OfferZeroPadding(Vorn& v) {
  Line(v, R"(\07A drive locked by another tool or a BIOS may want)");
  Line(v, R"(\07the password padded with zeros. One more try uses)");
  Line(v, R"(\07one of its five attempts (until the next power-on).)");
  return AskYesNoKey(v, R"(\07■ Try with zeros instead of blanks? (y/N) )"_cp);
}

// Asks for the password and sends it; an empty line touches nothing. The password shows only
// as one mask character per typed character, and the buffers that held it are wiped when the
// command ends.
void SendPassword(Vorn& v, const Command& c, bool zero_retry) {
  Line(v, R"(\09Type password max 32sym (empty line for cancel):\07)");
  SecretPassword secret;
  const size_t typed = ReadSecretLine(v, secret.field);
  if (typed == 0) return;
  Outcome outcome = Send(v, c.opcode, secret.field, secret.block);
  if (outcome == Outcome::RefusedAfterBlock && zero_retry && typed < kPasswordChars) {
    // Only a drive with a password set may take the other padding; one out of attempts, or
    // frozen, refuses any password until its next power-on.
    const std::optional<uint16_t> word = ReportRefusal(v, c);
    if (!word ||
        (*word & (kSecuritySupported | kSecurityEnabled)) !=
            (kSecuritySupported | kSecurityEnabled) ||
        (*word & (kSecurityCountExpired | kSecurityFrozen)))
      return;
    if (!OfferZeroPadding(v)) return;
    for (size_t i = typed; i < kPasswordChars; ++i) secret.field[i] = 0;
    outcome = Send(v, c.opcode, secret.field, secret.block);
  }
  if (outcome == Outcome::Accepted) return;
  // Refused before the block: the drive's state was wrong for the command, as the lights
  // show; the line stays as it always was.
  if (outcome == Outcome::RefusedAtOnce) return Line(v, c.failure);
  if (outcome == Outcome::NoOutcome) {
    Line(v, c.failure);
    return Line(v, R"(\14The drive gave no answer to the password.)");
  }
  ReportRefusal(v, c);
}

void Done(Vorn& v) {
  Line(v, R"(\02Done.)");
}

}  // namespace

void PWD(Vorn& v) {
  I(v);
  if (DecodeIdentify(v.drive.identify).security)
    SendPassword(v, {ata::kSecuritySetPassword, R"(\12Fail.))"}, false);
  else
    Line(v, R"(\07This drive has no support security cmds...)");
  Done(v);
}

void UNLOCK(Vorn& v) {
  SendPassword(v, {ata::kSecurityUnlock, R"(\12Fail.)"}, true);
  Done(v);
}

void DISPWD(Vorn& v) {
  SendPassword(v, {ata::kSecurityDisablePassword, R"(\12Fail.)"}, true);
  Done(v);
}

}  // namespace vorn
