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

WaitReply PollUntil(Vorn& v, Awaited awaited, int32_t limit, bool busy_aware) {
  return RunWait(v, {.awaited = awaited,
                     .polls = limit - 1,
                     .timeout_at = limit - 1,
                     .poll = {PollStep::Wait, PollStep::Refresh},
                     .select = false,
                     .busy_aware = busy_aware});
}

WaitReply WaitBusyClear(Vorn& v, int32_t limit) {
  return PollUntil(v, NotBusy, limit, true);
}

bool WaitForData(Vorn& v, int32_t limit) {
  return PollUntil(v, DataOrFailure, limit, false).flags.dreq;
}

// The five registers, and after a 48-bit block the high-order address bytes too.
std::array<uint8_t, 8> ReadRemapAddress(Vorn& v) {
  const CurrentDevice& d = v.dev;
  std::array<uint8_t, 8> regs{v.m.In8(d.count), v.m.In8(d.sector), v.m.In8(d.cyl_low),
                              v.m.In8(d.cyl_high), v.m.In8(d.head)};
  if (v.scan.run.block_ext) {
    const auto hob = ReadHighOrderAddress(v);
    std::copy(hob.begin(), hob.end(), regs.begin() + 5);
  }
  return regs;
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

void IssueRemapCommand(Vorn& v, uint8_t command) {
  const CurrentDevice& d = v.dev;
  const auto& regs = v.scan.remap.remap_registers;
  TaskFile tf{.count = 0x01,
              .sector = regs[1],
              .cyl_low = regs[2],
              .cyl_high = regs[3],
              .control = v.scan.run.device_control_value,
              .command = command};
  if (v.scan_settings.lba_mode && v.scan.run.block_ext) {
    // The sector of a 48-bit block is repaired with the 48-bit commands.
    tf.sector_hob = regs[5];
    tf.cyl_low_hob = regs[6];
    tf.cyl_high_hob = regs[7];
    tf.head = static_cast<uint8_t>(ata::kHeadLba + d.device_bit);
    tf.command = ata::ExtFormOf(command);
    WriteRegisters(v, tf, order::kLbaSectorExt);
  } else if (v.scan_settings.lba_mode) {
    tf.head = static_cast<uint8_t>(ata::kHeadLba + d.device_bit + (regs[4] & 0x0F));
    WriteRegisters(v, tf, order::kLbaSector);
  } else {
    tf.head = static_cast<uint8_t>(ata::kHeadObsolete + v.scan.run.current_head + d.device_bit);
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

RemapWriteEnd RemapWrite(Vorn& v, uint8_t command) {
  IssueRemapCommand(v, command);
  bool accepted = WaitForData(v, kWriteDrqPolls);
  if (accepted) accepted = FillDataPhase(v, kRemapFillWord);
  return {accepted, RefreshIndicators(v)};
}

bool RemapVerify(Vorn& v) {
  IssueRemapCommand(v, ata::kReadVerifySectorsNoRetry);
  const StatusFlags f = WaitBusyClear(v, kVerifyPolls).flags;
  return !f.busy && !f.err && !f.wrft;
}

void RemapBlock(Vorn& v) {
  RemapState& remap = v.scan.remap;
  v.scan.run.retry_block = true;
  const auto address = ReadRemapAddress(v);
  if (address == remap.remap_registers) ++remap.remap_attempt;
  if (remap.remap_attempt > kMaxRemapAttempts) return;
  remap.remap_registers = address;
  ScanLog(v, "Remap... " + IntToText(remap.remap_attempt));
  ShowAttempt(v, remap.remap_attempt);
  RemapRead(v);
  bool write_failed = EndedWithFault(RemapWrite(v, ata::kWriteSectors).drive);
  write_failed = EndedWithFault(RemapWrite(v, ata::kWriteSectorsNoRetry).drive) || write_failed;
  WaitBusyClear(v, kSettlePolls);
  if (RemapVerify(v) && !write_failed) {
    ScanLog(v, "Ok, repaired.");
    PrintMarkup(v, R"(\15<OK>)");
    remap.remap_attempt = 1;
  } else {
    ScanLog(v, "Can't remap.");
    PrintMarkup(v, R"(\15<FAIL>)");
  }
}

}  // namespace vorn
