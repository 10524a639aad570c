#include "scan/remap.h"

#include <algorithm>
#include <array>

#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/channels.h"
#include "device/data_phase.h"
#include "device/indicators.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "scan/scan_log.h"
#include "scan/scan_report.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int32_t kReadDrqPolls = 20'001, kWriteDrqPolls = 201, kSettlePolls = 5'001,
                  kVerifyPolls = 20'001;

// Polls every 10 ms without selecting, at most `limit` polls counting the first look. A
// command that has already ended with ERR and without data will not raise DRQ any more, so
// waiting for data stops there too.
bool DataOrFailure(const StatusFlags& f) {
  return f.dreq || (!f.busy && f.err);
}

void PollUntil(Vorn& v, Awaited awaited, int32_t limit, bool busy_aware) {
  RunWait(v, {.awaited = awaited,
              .polls = limit - 1,
              .timeout_at = limit - 1,
              .poll = {PollStep::Wait, PollStep::Refresh},
              .select = false,
              .busy_aware = busy_aware});
}

void WaitBusyClear(Vorn& v, int32_t limit) {
  PollUntil(v, NotBusy, limit, true);
}

bool WaitForData(Vorn& v, int32_t limit) {
  PollUntil(v, DataOrFailure, limit, false);
  return v.flags.dreq;
}

// A write the drive ended with a device fault or an error did not take: whatever the verify
// then says (a drive may verify a sector it has moved only in memory), the repair was not kept.
bool EndedWithFault(const StatusFlags& f) {
  return !f.busy && (f.wrft || f.err);
}

void ShowAttempt(Vorn& v, uint8_t attempt) {
  TextConsole& con = v.con();
  con.SetTextColor(15);
  con.SetBackground(1);
  con.Write(IntToText(attempt));
  con.SetTextColor(7);
  con.SetBackground(0);
  con.ClearToEol();
}

}  // namespace

std::array<uint8_t, 8> ReadFailingRegisters(Vorn& v) {
  const CurrentDevice& d = v.dev;
  std::array<uint8_t, 8> regs{v.m.In8(d.count), v.m.In8(d.sector), v.m.In8(d.cyl_low),
                              v.m.In8(d.cyl_high), v.m.In8(d.head)};
  if (v.scan.run.BlockExt) {
    const auto hob = ReadHighOrderAddress(v);
    std::copy(hob.begin(), hob.end(), regs.begin() + 5);
  }
  return regs;
}

void IssueRemapCommand(Vorn& v, uint8_t command) {
  const CurrentDevice& d = v.dev;
  const auto& regs = v.scan.remap.RemapRegisters;
  TaskFile tf{.count = 0x01,
              .sector = regs[1],
              .cyl_low = regs[2],
              .cyl_high = regs[3],
              .control = v.scan.run.DeviceControlValue,
              .command = command};
  if (v.scan_settings.LbaMode && v.scan.run.BlockExt) {
    // The sector of a 48-bit block is repaired with the 48-bit commands.
    tf.sector_hob = regs[5];
    tf.cyl_low_hob = regs[6];
    tf.cyl_high_hob = regs[7];
    tf.head = static_cast<uint8_t>(ata::kHeadLba + d.device_bit);
    tf.command = ata::ExtFormOf(command);
    WriteRegisters(v, tf, order::kLbaSectorExt);
  } else if (v.scan_settings.LbaMode) {
    tf.head = static_cast<uint8_t>(ata::kHeadLba + d.device_bit + (regs[4] & 0x0F));
    WriteRegisters(v, tf, order::kLbaSector);
  } else {
    tf.head = static_cast<uint8_t>(ata::kHeadObsolete + v.scan.run.CurrentHead + d.device_bit);
    WriteRegisters(v, tf, order::kChsSector);
  }
}

bool RemapRead(Vorn& v) {
  IssueRemapCommand(v, ata::kReadSectors);
  bool offered = WaitForData(v, kReadDrqPolls);
  if (offered) offered = DrainDataPhase(v);
  RefreshIndicators(v);
  return offered;
}

bool RemapWrite(Vorn& v, uint8_t command) {
  IssueRemapCommand(v, command);
  bool accepted = WaitForData(v, kWriteDrqPolls);
  if (accepted) accepted = FillDataPhase(v, kRemapFillWord);
  RefreshIndicators(v);
  return accepted;
}

bool RemapVerify(Vorn& v) {
  IssueRemapCommand(v, ata::kReadVerifySectorsNoRetry);
  WaitBusyClear(v, kVerifyPolls);
  return !v.flags.busy && !v.flags.err && !v.flags.wrft;
}

void RemapBlock(Vorn& v) {
  RemapState& remap = v.scan.remap;
  v.scan.run.RetryBlock = true;
  const auto address = ReadFailingRegisters(v);
  if (address == remap.RemapRegisters) ++remap.RemapAttempt;
  if (remap.RemapAttempt > kMaxRemapAttempts) return;
  remap.RemapRegisters = address;
  ScanLog(v, "Remap... " + IntToText(remap.RemapAttempt));
  ShowAttempt(v, remap.RemapAttempt);
  RemapRead(v);
  RemapWrite(v, ata::kWriteSectors);
  bool write_failed = EndedWithFault(v.flags);
  RemapWrite(v, ata::kWriteSectorsNoRetry);
  write_failed = EndedWithFault(v.flags) || write_failed;
  WaitBusyClear(v, kSettlePolls);
  const bool repaired = RemapVerify(v) && !write_failed;
  NoteRemapAttempt(v, repaired);
  if (repaired) {
    ScanLog(v, "Ok, repaired.");
    PrintMarkup(v, R"(\15<OK>)");
    remap.RemapAttempt = 1;
  } else {
    ScanLog(v, "Can't remap.");
    PrintMarkup(v, R"(\15<FAIL>)");
  }
}

}  // namespace vorn
