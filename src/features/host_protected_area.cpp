// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/host_protected_area.h"

#include "console/cp866.h"
#include "console/markup.h"
#include "console/text.h"
#include "device/waits.h"
#include "drive/identify_command.h"
#include "drive/init_standby.h"
#include "features/questions.h"
#include "features/set_max_address.h"
#include "vorn.h"

namespace vorn {
namespace {

// A drive still busy with NHPA's SET MAX ADDRESS after 10 s, as long as ID waits, has failed.
constexpr int32_t kGiveBackPolls = 1000;

void GiveBackNativeMax(Vorn& v) {
  PrintMarkup(v, R"(\07Read NHPA command...)");
  LineBreak(v);
  const NativeMax native = ReadNativeMax(v);
  if (!ReportNativeMax(v, native)) return;
  if (!AskYesNoKey(v, R"(\07■ Continue? (y/N) )"_cp)) return;
  PrintMarkup(v, "Sending command...");
  LineBreak(v);
  SetMaxLba(v, native.address, native.ext);
  const WaitReply w = WaitNotBusy(v, kGiveBackPolls);
  // WaitNotBusy awaits only BSY clear and does not turn ERR into DeviceError, so a refused command
  // also comes back as Completed; success needs ERR clear as well.
  if (w == WaitResult::Completed && !w.flags.err) return;
  // A locked drive refuses SET MAX: restarting it would only lock it again.
  PrintMarkup(v, w.flags.err && DriveIsLocked(v)
                     ? R"(\12Fail. \07The drive is locked: UNLOCK it first.)"
                     : R"(\12Fail. \07Try to restart HDD.)");
  LineBreak(v);
}

}  // namespace

bool DriveIsLocked(const Vorn& v) {
  // Bit 2 of word 128, the security status, means locked. The words are those last stored in
  // v.drive, not a fresh read from the drive.
  return v.drive.identify[128] & 0x0004;
}

bool ReportNativeMax(Vorn& v, const NativeMax& native) {
  // Only a timeout is told as a wait failure; DeviceError and UserBreak both print kNoHpaText.
  if (native.result == WaitResult::TimeOut)
    PrintMarkup(v, WaitFailureText(WaitResult::TimeOut));
  else if (native.result != WaitResult::Completed)
    PrintMarkup(v, kNoHpaText);
  else
    PrintMarkup(v, "Native Maximum LBA adress = " + IntToText(native.address));
  LineBreak(v);
  return native.result == WaitResult::Completed;
}

// The reply is returned even when the read failed, so a caller has to check it before using the
// address.
NativeMax ShowNativeMax(Vorn& v) {
  I(v);
  PrintMarkup(v, R"(\07Read NHPA command executing...)");
  LineBreak(v);
  const NativeMax native = ReadNativeMax(v);
  ReportNativeMax(v, native);
  PrintMarkup(v, "Done.");
  LineBreak(v);
  return native;
}

void RHPA(Vorn& v) {
  ShowNativeMax(v);
}

void HPA(Vorn& v) {
  v.con().SetTextColor(7);
  const NativeMax native = ShowNativeMax(v);
  if (NativeMaxTaken(v, native)) ChangeMaxAddress(v, native);
  // Column 1 means the line is already closed, and a second break would leave a blank one.
  if (v.con().WhereX() != 1) LineBreak(v);
  PrintMarkup(v, "Done.");
  LineBreak(v);
}

void NHPA(Vorn& v) {
  I(v);
  if (AskYesNoKey(v, R"(\07■ Do you want to set Native LBA adress? (y/N) )"_cp))
    GiveBackNativeMax(v);
  PrintMarkup(v, "Done.");
  LineBreak(v);
}

}  // namespace vorn
