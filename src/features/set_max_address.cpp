// HPA: a new maximum address typed in LBA or CHS form, soft (until the next power-up) or hard.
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
constexpr int32_t kLbaLimit = (1 << 28) - 1;
// How long HPA gives READ NATIVE MAX ADDRESS once more before it asks anything.
constexpr int32_t kNativeMaxPolls = 1000;

// The register values of the new maximum, each one byte as the drive takes it.
struct MaxAddress {
  bool hard = false, lba = false;
  uint8_t sector = 0, cyl_low = 0, cyl_high = 0, nibble = 0;
};

void Line(Vorn& v, const std::string& text) {
  v.con().Write(text);
  LineBreak(v);
}

void ShowRegisters(Vorn& v, const MaxAddress& m) {
  Line(v, "SectorNumber:" + IntToText(m.sector));
  Line(v, "CylinderLow :" + IntToText(m.cyl_low));
  Line(v, "CylinderHigh:" + IntToText(m.cyl_high));
  Line(v, "Device/Head :" + IntToText(m.nibble));
}

void AskLbaForm(Vorn& v, MaxAddress& m) {
  const int32_t lba = AskNumber(v, "Enter new MAX LBA >", 0, kLbaLimit);
  m.nibble = static_cast<uint8_t>(lba >> 24);
  m.cyl_high = static_cast<uint8_t>(lba >> 16);
  m.cyl_low = static_cast<uint8_t>(lba >> 8);
  m.sector = static_cast<uint8_t>(lba);
  ShowRegisters(v, m);
  const int32_t last = m.nibble << 24 | m.cyl_high << 16 | m.cyl_low << 8 | m.sector;
  Line(v, "New MAX LBA = " + IntToText(last));
  Line(v, "SIZE = " + IntToText((last + 1) / 2) + " Kb");
}

void AskChsForm(Vorn& v, MaxAddress& m) {
  const int32_t cylinder = AskNumber(v, "Enter new MAX Cyl >", 0, 0xFFFF);
  m.cyl_high = static_cast<uint8_t>(cylinder / 256);
  m.cyl_low = static_cast<uint8_t>(cylinder % 256);
  m.nibble = static_cast<uint8_t>(AskNumber(v, "Enter new MAX Head (0-15) >", 0, 15));
  m.sector = static_cast<uint8_t>(AskNumber(v, "Enter new MAX Sector >", 0, 0xFF));
  ShowRegisters(v, m);
  // Cylinders, sectors and heads counted from the values typed, each plus one.
  const int32_t sectors = (cylinder + 1) * (m.sector + 1) * (m.nibble + 1);
  Line(v, "IN MAX LBA = " + IntToText(sectors));
  Line(v, "SIZE = " + IntToText(sectors / 2) + " Kb");
}

// Writes SET MAX ADDRESS and counts status polls until the drive is ready or the count runs
// out; reports the outcome with the count.
void SendSetMax(Vorn& v, const MaxAddress& m) {
  using R = TaskRegister;
  static constexpr R kOrder[] = {R::Data,   R::Features, R::Count, R::Sector,
                                 R::CylLow, R::CylHigh,  R::Head,  R::Command};
  v.con().Write("Processing... ");
  WriteRegisters(v,
                 {.features = 0x00,
                  .count = static_cast<uint8_t>(m.hard ? 0x01 : 0x00),
                  .sector = m.sector,
                  .cyl_low = m.cyl_low,
                  .cyl_high = m.cyl_high,
                  .head = static_cast<uint8_t>(ata::kHeadObsolete | (m.lba ? ata::kHeadLba : 0) |
                                               m.nibble | v.dev.device_bit),
                  .command = ata::kSetMaxAddress},
                 kOrder);
  const CountedWait w = RunCountedWait(v, {.awaited = ReadyNotBusy,
                                           .polls = kSetMaxPolls + 1,
                                           .timeout_at = kSetMaxPolls,
                                           .poll = {PollStep::Refresh},
                                           .look_first = false});
  const bool ok = w.result == WaitResult::Completed && !v.flags.err && v.flags.drdy;
  Line(v,
       (ok ? " OK. TIME=" : " Fail. TIME=") + IntToText(w.polls) + "/" + IntToText(kSetMaxPolls));
}

// The questions and the command, once the native maximum has been read.
void ChangeMaxAddress(Vorn& v) {
  MaxAddress m;
  m.hard = AskFirstChar(v, "Soft HPA or Hard HPA (0/1) >", "01") == '1';
  m.lba = AskFirstChar(v, "CHS/LBA? (0/1) >", "01") == '1';
  Line(v, m.lba ? "LBA=1" : "LBA=0");
  if (m.lba)
    AskLbaForm(v, m);
  else
    AskChsForm(v, m);
  if (AskFirstChar(v, "Continue (Y/N)? >", "YN", true) == 'N') {
    Line(v, "User break.");
    return;
  }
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
  if (NativeMaxTaken(v, native)) ChangeMaxAddress(v);
  if (v.con().WhereX() != 1) LineBreak(v);
  PrintMarkup(v, "Done.");
  LineBreak(v);
}

}  // namespace vorn
