// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/remap.h"

#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/data_phase.h"
#include "device/indicators.h"
#include "device/sector_address.h"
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
TaskFile ReadRemapAddress(Vorn& v) {
  return ReadAddressRegisters(v, {.count = true, .head = true, .hob = v.scan.run.block_ext});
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
  const TaskFile& regs = v.scan.remap.remap_registers;
  const ScanRunState& run = v.scan.run;
  SectorTask t;
  if (v.scan_settings.lba_mode) {
    // The sector of a 48-bit block is repaired with the 48-bit commands.
    const AddressForm form = run.block_ext ? AddressForm::Lba48 : AddressForm::Lba28;
    t = LbaSectorTask(form, ata::LbaHead(v.dev.device_bit), LbaOf(regs, form), 1, command);
  } else {
    // The head is the track's, as the pass selected it, not the one read back.
    ChsAddress a = ChsOf(regs);
    a.head = run.current_head;
    t = ChsSectorTask(v.dev.device_bit, a, 1, command);
  }
  WriteRegisters(v, t.tf, t.order);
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
  const TaskFile address = ReadRemapAddress(v);
  if (address == remap.remap_registers) ++remap.remap_attempt;
  if (remap.remap_attempt > kMaxRemapAttempts) return;
  remap.remap_registers = address;
  ScanLog(v, "Remap... " + IntToText(remap.remap_attempt));
  ShowAttempt(v, remap.remap_attempt);
  RemapRead(v);
  bool write_failed = EndedWithFault(RemapWrite(v, ata::kWriteSectors).drive);
  write_failed = EndedWithFault(RemapWrite(v, ata::kWriteSectorsNoRetry).drive) || write_failed;
  WaitBusyClear(v, kSettlePolls);
  const bool repaired = RemapVerify(v) && !write_failed;
  NoteRemapAttempt(v, repaired);
  if (repaired) {
    ScanLog(v, "Ok, repaired.");
    PrintMarkup(v, R"(\15<OK>)");
    remap.remap_attempt = 1;
  } else {
    ScanLog(v, "Can't remap.");
    PrintMarkup(v, R"(\15<FAIL>)");
  }
}

}  // namespace vorn
