// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/set_max_address.h"

#include <string>

#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/indicators.h"
#include "device/max_address_task.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "drive/identify_command.h"
#include "features/host_protected_area.h"
#include "features/questions.h"
#include "vorn.h"

namespace vorn {
namespace {

// The wait for HPA's SET MAX ADDRESS counts status polls, with no pause between them.
constexpr int32_t kSetMaxStatusPolls = 500000;
// How long HPA gives READ NATIVE MAX ADDRESS once more before it asks anything.
constexpr int32_t kNativeMaxPolls = 1000;

// SET MAX ADDRESS (EXT) as HPA writes it: a byte to the data register first.
using R = TaskRegister;
constexpr R kSetMaxOrder[] = {R::Data,   R::Features, R::Count, R::Sector,
                              R::CylLow, R::CylHigh,  R::Head,  R::Command};
constexpr R kSetMaxOrderExt[] = {
    R::Data,      R::FeaturesHob, R::Features,   R::CountHob, R::Count, R::SectorHob, R::Sector,
    R::CylLowHob, R::CylLow,      R::CylHighHob, R::CylHigh,  R::Head,  R::Command};

// The new maximum as typed, soft or hard, in LBA (28- or 48-bit: ext) or CHS form.
struct MaxAddress {
  bool hard = false, lba = false, ext = false;
  uint64_t address = 0;
  ChsAddress chs;
};

SectorTask SetMaxTask(const Vorn& v, const MaxAddress& m) {
  const AddressForm form = !m.lba  ? AddressForm::Chs
                           : m.ext ? AddressForm::Lba48
                                   : AddressForm::Lba28;
  return MaxAddressTask({.form = form,
                         .lba = m.address,
                         .chs = m.chs,
                         .device_bit = v.dev.device_bit,
                         .legacy_bits = true,
                         .permanent = m.hard},
                        {kSetMaxOrder, kSetMaxOrderExt});
}

void Line(Vorn& v, const std::string& text) {
  v.con().Write(text);
  LineBreak(v);
}

// The registers that carry the new maximum; device/head shows only its low nibble (LBA 27:24
// or the head), 0 in the 48-bit form.
void ShowRegisters(Vorn& v, const MaxAddress& m) {
  const TaskFile r = SetMaxTask(v, m).tf;
  Line(v, "SectorNumber:" + IntToText(r.sector));
  Line(v, "CylinderLow :" + IntToText(r.cyl_low));
  Line(v, "CylinderHigh:" + IntToText(r.cyl_high));
  Line(v, "Device/Head :" + IntToText(r.head & 0x0F));
  if (!m.ext) return;
  Line(v, "SectorNumHOB:" + IntToText(r.sector_hob));
  Line(v, "CylLowHOB   :" + IntToText(r.cyl_low_hob));
  Line(v, "CylHighHOB  :" + IntToText(r.cyl_high_hob));
}

void AskLbaForm(Vorn& v, MaxAddress& m) {
  const auto limit = static_cast<int64_t>(m.ext ? ata::kLba48Sectors : ata::kLba28Sectors);
  const int64_t lba = AskSectorNumber(v, "Enter new MAX LBA >", 0, limit);
  m.address = static_cast<uint64_t>(lba);
  ShowRegisters(v, m);
  Line(v, "New MAX LBA = " + IntToText(lba));
  Line(v, "SIZE = " + IntToText((lba + 1) / 2) + " Kb");
}

void AskChsForm(Vorn& v, MaxAddress& m) {
  const int32_t cylinder = AskNumber(v, "Enter new MAX Cyl >", 0, 0xFFFF);
  m.chs.cylinder = static_cast<uint32_t>(cylinder);
  m.chs.head = static_cast<uint8_t>(AskNumber(v, "Enter new MAX Head (0-15) >", 0, 15));
  m.chs.sector = static_cast<uint8_t>(AskNumber(v, "Enter new MAX Sector >", 0, 0xFF));
  ShowRegisters(v, m);
  // Cylinders, sectors and heads counted from the values typed, each plus one.
  const int32_t sectors = (cylinder + 1) * (m.chs.sector + 1) * (m.chs.head + 1);
  Line(v, "IN MAX LBA = " + IntToText(sectors));
  Line(v, "SIZE = " + IntToText(sectors / 2) + " Kb");
}

// Writes SET MAX ADDRESS (EXT) and counts status polls until the drive is ready or the count
// runs out; reports the outcome with the count.
void SendSetMax(Vorn& v, const MaxAddress& m) {
  v.con().Write("Processing... ");
  const SectorTask t = SetMaxTask(v, m);
  WriteRegisters(v, t.tf, t.order);
  const WaitReply w = RunWait(v, {.awaited = ReadyNotBusy,
                                  .polls = kSetMaxStatusPolls + 1,
                                  .timeout_at = kSetMaxStatusPolls,
                                  .poll = {PollStep::Refresh},
                                  .look_first = false});
  const bool ok = w.result == WaitResult::Completed && !w.flags.err && w.flags.drdy;
  Line(v, (ok ? " OK. TIME=" : " Fail. TIME=") + IntToText(w.polls) + "/" +
              IntToText(kSetMaxStatusPolls));
  if (!ok && w.flags.err && DriveIsLocked(v)) {
    PrintMarkup(v, kLockedText);
    LineBreak(v);
  }
}

}  // namespace

void ChangeMaxAddress(Vorn& v, const NativeMax& native) {
  MaxAddress m;
  m.hard = AskFirstChar(v, "Soft HPA or Hard HPA (0/1) >", "01") == '1';
  m.lba = AskFirstChar(v, "CHS/LBA? (0/1) >", "01") == '1';
  m.ext = native.ext && m.lba;
  Line(v, m.lba ? "LBA=1" : "LBA=0");
  if (m.lba)
    AskLbaForm(v, m);
  else
    AskChsForm(v, m);
  if (AskFirstChar(v, "Continue (Y/N)? >", "YN", true) == 'N') {
    Line(v, "User break.");
    return;
  }
  // SET MAX ADDRESS EXT has no CHS form, and the 28-bit SET MAX ADDRESS must follow its own
  // READ NATIVE MAX ADDRESS: read it once more, silently; a drive that refuses refuses both.
  if (native.ext && !m.lba) ReadNativeMax(v, false);
  SendSetMax(v, m);
}

bool NativeMaxTaken(Vorn& v, const NativeMax& native) {
  if (native.result == WaitResult::TimeOut) {
    PrintMarkup(v, WaitFailureText(WaitResult::TimeOut));
    LineBreak(v);
    return false;
  }
  const WaitReply r = WaitNotBusy(v, kNativeMaxPolls);
  if (r != WaitResult::Completed)
    PrintMarkup(v, WaitFailureText(r));
  else if (r.flags.err)
    PrintMarkup(v, kNoHpaText);
  else
    return true;
  LineBreak(v);
  return false;
}

void SetMaxLba(Vorn& v, int64_t address, bool ext) {
  const SectorTask t = MaxAddressTask({.form = ext ? AddressForm::Lba48 : AddressForm::Lba28,
                                       .lba = static_cast<uint64_t>(address),
                                       .chs = {},
                                       .device_bit = v.dev.device_bit,
                                       .legacy_bits = false,
                                       .permanent = true},
                                      {order::kFull, order::kFullExt});
  WriteRegisters(v, t.tf, t.order);
}

}  // namespace vorn
