// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/smart_operations.h"

#include <span>

#include "device/ata.h"
#include "device/channels.h"
#include "device/data_phase.h"
#include "device/indicators.h"
#include "device/task_file.h"
#include "vorn.h"

namespace vorn {
namespace {

using R = TaskRegister;
// Only the registers a sub-command uses are written; device/head is the device bit alone.
constexpr R kOrder[] = {R::Features, R::CylLow, R::CylHigh, R::Head, R::Command};
// The command register comes last in every order, since writing it starts the command with
// whatever the other registers hold by then.
constexpr R kAutosaveOrder[] = {R::Features, R::Count, R::CylLow, R::CylHigh, R::Head, R::Command};
constexpr R kOfflineOrder[] = {R::Features, R::Sector, R::CylLow, R::CylHigh, R::Head, R::Command};
// Both count and sector are needed here: the number of sectors to read and the log address.
constexpr R kLogOrder[] = {R::Features, R::Count, R::Sector, R::CylLow,
                           R::CylHigh,  R::Head,  R::Command};

constexpr uint8_t kAutosaveOn = 0xF1, kAutosaveOff = 0x00;

// Fills what the sub-commands share. Count and sector stay at their defaults, so a caller that
// needs them sets them and passes an order that includes them.
TaskFile SmartTaskFile(const Vorn& v, uint8_t subcommand) {
  return {.features = subcommand,
          .cyl_low = ata::kSmartCylinderLow,
          .cyl_high = ata::kSmartCylinderHigh,
          .head = v.dev.device_bit,
          .command = ata::kSmart};
}

// ERR without ABRT is not a rejection; RunSwitch turns it into OtherEnd, while the other callers
// carry on.
bool Rejected(const StatusFlags& f) {
  return f.err && f.abrt;
}

// An empty channel overrides the result passed in, so callers need not test for it before choosing
// one.
SmartReply Reply(const StatusFlags& f, SmartResult result) {
  return {NoDevice(f) ? SmartResult::NoDevice : result, f.status, f.error};
}

// Writes the command and judges the drive by the status the wait last saw; the wait's own
// code is not used, since a drive still busy or not ready is told apart here.
SmartReply RunSwitch(Vorn& v, const TaskFile& tf, std::span<const TaskRegister> order) {
  WriteRegisters(v, tf, order);
  const StatusFlags f = WaitCommandReady(v).flags;
  if (Rejected(f)) return Reply(f, SmartResult::Aborted);
  // Status 50h, ready with neither BSY nor ERR, is Done; D0h, still busy, falls through to
  // OtherEnd.
  if (!f.err && !f.busy && f.drdy) return Reply(f, SmartResult::Done);
  return Reply(f, SmartResult::OtherEnd);
}

SmartSectorReply ReadSectorOf(Vorn& v, const TaskFile& tf, std::span<const TaskRegister> order) {
  WriteRegisters(v, tf, order);
  WaitDataReady(v);
  // The wait's own result is not used; the status read afresh here decides whether a transfer is
  // tried.
  const StatusFlags f = RefreshIndicators(v);
  SmartSectorReply r;
  // Without a transfer the sector stays zero and the word count 0. NoDevice is included here
  // because Reply replaces Aborted with it.
  if (Rejected(f) || NoDevice(f)) {
    r.reply = Reply(f, SmartResult::Aborted);
    return r;
  }
  const SmartTransfer t = ReadSmartSector(v, r.sector);
  r.words = t.words;
  // Done says only that the command was not rejected. A short or absent transfer shows in the word
  // count, and the status is the one seen after the last word.
  r.reply = Reply(t.last, SmartResult::Done);
  return r;
}

}  // namespace

SmartResult ResultOfWait(WaitResult wait) {
  // Meant for a wait that did not complete: any code but UserBreak, even Completed, becomes
  // TimeOut.
  return wait == WaitResult::UserBreak ? SmartResult::UserBreak : SmartResult::TimeOut;
}

SmartReply SmartDisable(Vorn& v) {
  return RunSwitch(v, SmartTaskFile(v, ata::kSmartDisable), kOrder);
}

SmartReply SmartEnable(Vorn& v) {
  return RunSwitch(v, SmartTaskFile(v, ata::kSmartEnable), kOrder);
}

SmartReply SmartAutosave(Vorn& v, bool enable) {
  TaskFile tf = SmartTaskFile(v, ata::kSmartAutosave);
  tf.count = enable ? kAutosaveOn : kAutosaveOff;
  return RunSwitch(v, tf, kAutosaveOrder);
}

SmartReply SmartOfflineImmediate(Vorn& v, uint8_t subcommand) {
  TaskFile tf = SmartTaskFile(v, ata::kSmartOfflineImmediate);
  tf.sector = subcommand;
  WriteRegisters(v, tf, kOfflineOrder);
  WaitCommandReady(v);
  // Only a rejection counts against the command, so the status is read again after the wait and
  // BSY is not examined.
  const StatusFlags f = RefreshIndicators(v);
  return Reply(f, Rejected(f) ? SmartResult::Aborted : SmartResult::Done);
}

SmartSectorReply SmartReadData(Vorn& v) {
  return ReadSectorOf(v, SmartTaskFile(v, ata::kSmartReadData), kOrder);
}

SmartSectorReply SmartReadThresholds(Vorn& v) {
  return ReadSectorOf(v, SmartTaskFile(v, ata::kSmartReadThresholds), kOrder);
}

SmartSectorReply SmartReadLog(Vorn& v, uint8_t address) {
  TaskFile tf = SmartTaskFile(v, ata::kSmartReadLog);
  tf.count = 1;
  tf.sector = address;
  return ReadSectorOf(v, tf, kLogOrder);
}

// The page goes in LBA bits 15:8 and 47:40, the log address in bits 7:0; one page a command.
SmartSectorReply ReadLogExt(Vorn& v, uint8_t address, uint16_t page) {
  // Page 0102h puts 02h in the low cylinder register and 01h in the high-order byte of the high
  // one.
  const TaskFile tf{.count = 1,
                    .sector = address,
                    .cyl_low = static_cast<uint8_t>(page),
                    .head = v.dev.device_bit,
                    .command = ata::kReadLogExt,
                    .cyl_high_hob = static_cast<uint8_t>(page >> 8)};
  return ReadSectorOf(v, tf, order::kFullExt);
}

SmartHealth HealthOf(uint8_t cyl_low, uint8_t cyl_high) {
  // The two bytes count only as a pair: 4Fh with 2Ch is Unknown, not Passed.
  if (cyl_low == ata::kSmartCylinderLow && cyl_high == ata::kSmartCylinderHigh)
    return SmartHealth::Passed;
  if (cyl_low == 0xF4 && cyl_high == 0x2C) return SmartHealth::ThresholdExceeded;
  return SmartHealth::Unknown;
}

SmartStatusReply SmartReturnStatus(Vorn& v) {
  SmartStatusReply r;
  r.reply = RunSwitch(v, SmartTaskFile(v, ata::kSmartReturnStatus), kOrder);
  // The registers hold a verdict only after a good end; otherwise health stays Unknown and both
  // cylinder bytes 0.
  if (r.reply.result != SmartResult::Done) return r;
  const auto lba = static_cast<uint32_t>(ReadBackLba(v));
  // The cylinder registers are LBA bits 8-15 and 16-23, so a read-back of C24F00h gives 4Fh and
  // C2h, which is Passed.
  r.cyl_low = static_cast<uint8_t>(lba >> 8);
  r.cyl_high = static_cast<uint8_t>(lba >> 16);
  r.health = HealthOf(r.cyl_low, r.cyl_high);
  return r;
}

SmartTransfer ReadSmartSector(Vorn& v, SmartSector& sector) {
  // Cleared first so that words the drive never delivers read as zero, whatever the caller's
  // sector held.
  sector.fill(0);
  RefreshIndicators(v);
  const WaitReply ready = WaitDataReady(v);
  SmartTransfer t{.last = ready.flags};
  if (ready != WaitResult::Completed) return t;
  // The word limit keeps a drive that goes on offering data from running past the sector.
  while (t.last.dreq && t.words < kSectorWords) {
    uint16_t word = 0;
    ReadDataWords(v, std::span(&word, 1));
    // Low byte first, whatever the host's byte order: word 1234h is stored as 34h, 12h.
    sector[2 * t.words] = static_cast<uint8_t>(word);
    sector[2 * t.words + 1] = static_cast<uint8_t>(word >> 8);
    ++t.words;
    // The loop condition tests this status, so it must be refreshed after each word to notice when
    // the drive stops offering data.
    t.last = RefreshIndicators(v);
  }
  return t;
}

}  // namespace vorn
