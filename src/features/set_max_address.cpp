// HPA: a new maximum address typed in LBA or CHS form, soft (until the next power-up) or hard.
#include <span>
#include <string>

#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/indicators.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "features/host_protected_area.h"
#include "features/questions.h"
#include "vorn.h"

namespace vorn {
namespace {

// The wait for SET MAX ADDRESS counts status polls, with no pause between them.
constexpr int32_t kSetMaxPolls = 500000;
constexpr int64_t kLbaLimit = (1 << 28) - 1;
// How long HPA gives READ NATIVE MAX ADDRESS once more before it asks anything.
constexpr int32_t kNativeMaxPolls = 1000;

// The new maximum in the registers that carry it: the address, and in device/head's low
// nibble LBA 27:24 or the head. The 48-bit form (ext) carries LBA 31:24, 39:32 and 47:40 in
// the high-order bytes and leaves the nibble 0.
struct MaxAddress {
  bool hard = false, lba = false, ext = false;
  TaskFile regs;
};

void Line(Vorn& v, const std::string& text) {
  v.con().Write(text);
  LineBreak(v);
}

void ShowRegisters(Vorn& v, const MaxAddress& m) {
  const TaskFile& r = m.regs;
  Line(v, "SectorNumber:" + IntToText(r.sector));
  Line(v, "CylinderLow :" + IntToText(r.cyl_low));
  Line(v, "CylinderHigh:" + IntToText(r.cyl_high));
  Line(v, "Device/Head :" + IntToText(r.head));
  if (!m.ext) return;
  Line(v, "SectorNumHOB:" + IntToText(r.sector_hob));
  Line(v, "CylLowHOB   :" + IntToText(r.cyl_low_hob));
  Line(v, "CylHighHOB  :" + IntToText(r.cyl_high_hob));
}

void AskLbaForm(Vorn& v, MaxAddress& m) {
  const int64_t lba =
      AskSectorNumber(v, "Enter new MAX LBA >", 0, m.ext ? kMaxSectorNumber : kLbaLimit);
  if (m.ext)
    SetLba48(m.regs, static_cast<uint64_t>(lba), 0);
  else
    SetLba28(m.regs, static_cast<uint32_t>(lba), 0);
  ShowRegisters(v, m);
  Line(v, "New MAX LBA = " + IntToText(lba));
  Line(v, "SIZE = " + IntToText((lba + 1) / 2) + " Kb");
}

void AskChsForm(Vorn& v, MaxAddress& m) {
  const int32_t cylinder = AskNumber(v, "Enter new MAX Cyl >", 0, 0xFFFF);
  TaskFile& r = m.regs;
  r.cyl_high = static_cast<uint8_t>(cylinder / 256);
  r.cyl_low = static_cast<uint8_t>(cylinder % 256);
  r.head = static_cast<uint8_t>(AskNumber(v, "Enter new MAX Head (0-15) >", 0, 15));
  r.sector = static_cast<uint8_t>(AskNumber(v, "Enter new MAX Sector >", 0, 0xFF));
  ShowRegisters(v, m);
  // Cylinders, sectors and heads counted from the values typed, each plus one.
  const int32_t sectors = (cylinder + 1) * (r.sector + 1) * (r.head + 1);
  Line(v, "IN MAX LBA = " + IntToText(sectors));
  Line(v, "SIZE = " + IntToText(sectors / 2) + " Kb");
}

// Writes SET MAX ADDRESS (EXT) and counts status polls until the drive is ready or the count
// runs out; reports the outcome with the count.
void SendSetMax(Vorn& v, const MaxAddress& m) {
  using R = TaskRegister;
  static constexpr R kOrder[] = {R::Data,   R::Features, R::Count, R::Sector,
                                 R::CylLow, R::CylHigh,  R::Head,  R::Command};
  static constexpr R kOrderExt[] = {
      R::Data,      R::FeaturesHob, R::Features,   R::CountHob, R::Count, R::SectorHob, R::Sector,
      R::CylLowHob, R::CylLow,      R::CylHighHob, R::CylHigh,  R::Head,  R::Command};
  v.con().Write("Processing... ");
  TaskFile tf = m.regs;
  tf.features = 0x00;
  tf.count = static_cast<uint8_t>(m.hard ? 0x01 : 0x00);
  tf.head = static_cast<uint8_t>(ata::kHeadObsolete | (m.lba ? ata::kHeadLba : 0) | tf.head |
                                 v.dev.device_bit);
  tf.command = m.ext ? ata::kSetMaxAddressExt : ata::kSetMaxAddress;
  WriteRegisters(v, tf, m.ext ? std::span<const R>(kOrderExt) : std::span<const R>(kOrder));
  const CountedWait w = RunCountedWait(v, {.awaited = ReadyNotBusy,
                                           .polls = kSetMaxPolls + 1,
                                           .timeout_at = kSetMaxPolls,
                                           .poll = {PollStep::Refresh},
                                           .look_first = false});
  const bool ok = w.result == WaitResult::Completed && !v.flags.err && v.flags.drdy;
  Line(v,
       (ok ? " OK. TIME=" : " Fail. TIME=") + IntToText(w.polls) + "/" + IntToText(kSetMaxPolls));
  if (!ok && v.flags.err && DriveIsLocked(v)) {
    PrintMarkup(v, kLockedText);
    LineBreak(v);
  }
}

// The questions and the command, once the native maximum has been read. SET MAX ADDRESS takes
// the form of the READ NATIVE MAX ADDRESS before it: 48-bit after the EXT read, which
// reaches the whole of a larger drive.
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

// True when READ NATIVE MAX ADDRESS left the drive ready for SET MAX ADDRESS; otherwise says
// why not.
bool NativeMaxTaken(Vorn& v, const NativeMax& native) {
  const WaitResult r =
      native.result == WaitResult::TimeOut ? WaitResult::TimeOut : WaitNotBusy(v, kNativeMaxPolls);
  if (r != WaitResult::Completed)
    PrintMarkup(v, WaitFailureText(r));
  else if (v.flags.err)
    PrintMarkup(v, kNoHpaText);
  else
    return true;
  LineBreak(v);
  return false;
}

}  // namespace

void HPA(Vorn& v) {
  v.con().SetTextColor(7);
  const NativeMax native = ShowNativeMax(v);
  if (NativeMaxTaken(v, native)) ChangeMaxAddress(v, native);
  if (v.con().WhereX() != 1) LineBreak(v);
  PrintMarkup(v, "Done.");
  LineBreak(v);
}

}  // namespace vorn
