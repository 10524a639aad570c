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

// The register values of the new maximum, each one byte as the drive takes it. The 48-bit
// form (ext) carries LBA 31:24, 39:32 and 47:40 in the high-order bytes and none in the
// device/head nibble.
struct MaxAddress {
  bool hard = false, lba = false, ext = false;
  uint8_t sector = 0, cyl_low = 0, cyl_high = 0, nibble = 0;
  uint8_t sector_hob = 0, cyl_low_hob = 0, cyl_high_hob = 0;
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
  if (!m.ext) return;
  Line(v, "SectorNumHOB:" + IntToText(m.sector_hob));
  Line(v, "CylLowHOB   :" + IntToText(m.cyl_low_hob));
  Line(v, "CylHighHOB  :" + IntToText(m.cyl_high_hob));
}

void AskLbaForm(Vorn& v, MaxAddress& m) {
  const int64_t lba =
      AskSectorNumber(v, "Enter new MAX LBA >", 0, m.ext ? kMaxSectorNumber : kLbaLimit);
  m.sector = static_cast<uint8_t>(lba);
  m.cyl_low = static_cast<uint8_t>(lba >> 8);
  m.cyl_high = static_cast<uint8_t>(lba >> 16);
  if (m.ext) {
    m.sector_hob = static_cast<uint8_t>(lba >> 24);
    m.cyl_low_hob = static_cast<uint8_t>(lba >> 32);
    m.cyl_high_hob = static_cast<uint8_t>(lba >> 40);
  } else {
    m.nibble = static_cast<uint8_t>(lba >> 24);
  }
  ShowRegisters(v, m);
  const int64_t last = int64_t{m.cyl_high_hob} << 40 | int64_t{m.cyl_low_hob} << 32 |
                       int64_t{m.sector_hob} << 24 | int64_t{m.nibble} << 24 | m.cyl_high << 16 |
                       m.cyl_low << 8 | m.sector;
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
  const TaskFile tf{.features = 0x00,
                    .count = static_cast<uint8_t>(m.hard ? 0x01 : 0x00),
                    .sector = m.sector,
                    .cyl_low = m.cyl_low,
                    .cyl_high = m.cyl_high,
                    .head = static_cast<uint8_t>(ata::kHeadObsolete | (m.lba ? ata::kHeadLba : 0) |
                                                 m.nibble | v.dev.device_bit),
                    .command = m.ext ? ata::kSetMaxAddressExt : ata::kSetMaxAddress,
                    .sector_hob = m.sector_hob,
                    .cyl_low_hob = m.cyl_low_hob,
                    .cyl_high_hob = m.cyl_high_hob};
  WriteRegisters(v, tf, m.ext ? std::span<const R>(kOrderExt) : std::span<const R>(kOrder));
  const CountedWait w = RunCountedWait(v, {.awaited = ReadyNotBusy,
                                           .polls = kSetMaxPolls + 1,
                                           .timeout_at = kSetMaxPolls,
                                           .poll = {PollStep::Refresh},
                                           .look_first = false});
  const bool ok = w.result == WaitResult::Completed && !v.flags.err && v.flags.drdy;
  Line(v,
       (ok ? " OK. TIME=" : " Fail. TIME=") + IntToText(w.polls) + "/" + IntToText(kSetMaxPolls));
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
