#include "scan/remap.h"

#include <array>

#include "console/markup.h"
#include "console/text.h"
#include "device/indicators.h"
#include "scan/scan_log.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint8_t kReadSectors = 0x20, kWriteSectors = 0x30, kWriteSectorsNoRetry = 0x31,
                  kReadVerifyNoRetry = 0x41;
constexpr uint16_t kPollMs = 10;
constexpr int32_t kReadDrqPolls = 20'001, kWriteDrqPolls = 201, kSettlePolls = 5'001,
                  kVerifyPolls = 20'001;
// The data phase of one sector is 256 transfers. A drive that keeps DRQ or BSY up far beyond
// that is stuck; the loop gives up instead of spinning for ever, and waits between steps that
// find the drive busy without data so that giving up takes a few seconds, not a moment.
constexpr int32_t kDataPhaseSteps = 2 * 256 + 500;

// Polls every 10 ms while BSY is set, at most `limit` polls.
void WaitBusyClear(Vorn& v, int32_t limit) {
  RefreshIndicatorsNoSelect(v);
  for (int32_t polls = 1; v.flags.busy && polls < limit; ++polls) {
    v.m.WaitWhileBusy(v.dev.status, kPollMs * 1000u);
    RefreshIndicatorsNoSelect(v);
  }
}

// Polls every 10 ms until DRQ, at most `limit` polls. A command that has already ended with
// ERR and without data will not raise DRQ any more, so waiting stops there too.
bool WaitForData(Vorn& v, int32_t limit) {
  RefreshIndicatorsNoSelect(v);
  for (int32_t polls = 1; !v.flags.dreq && polls < limit; ++polls) {
    if (!v.flags.busy && v.flags.err) break;
    v.m.clock.WaitMs(kPollMs);
    RefreshIndicatorsNoSelect(v);
  }
  return v.flags.dreq;
}

// Runs one data step per turn while DRQ or BSY is set; false when the drive never let go.
template <typename Step>
bool RunDataPhase(Vorn& v, Step step) {
  for (int32_t steps = 0; v.flags.dreq || v.flags.busy; ++steps) {
    if (steps == kDataPhaseSteps) return false;
    const bool data = v.flags.dreq;
    step();
    for (int i = 0; i < 3; ++i) RefreshIndicatorsNoSelect(v);
    if (!data && v.flags.busy) v.m.WaitWhileBusy(v.dev.status, kPollMs * 1000u);
  }
  return true;
}

std::array<uint8_t, 5> ReadRemapAddress(Vorn& v) {
  const CurrentDevice& d = v.dev;
  return {v.m.In8(d.count), v.m.In8(d.sector), v.m.In8(d.cyl_low), v.m.In8(d.cyl_high),
          v.m.In8(d.head)};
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
  const auto& regs = v.scan.remap.RemapRegisters;
  v.m.Out8(d.count, 0x01);
  v.m.Out8(d.sector, regs[1]);
  v.m.Out8(d.cyl_low, regs[2]);
  v.m.Out8(d.cyl_high, regs[3]);
  if (v.scan_settings.LbaMode) {
    v.m.Out8(d.head, static_cast<uint8_t>(0x40 + d.device_bit + (regs[4] & 0x0F)));
  } else {
    v.m.Out8(d.control, v.scan.run.DeviceControlValue);
    v.m.Out8(d.head, static_cast<uint8_t>(0xA0 + v.scan.run.CurrentHead + d.device_bit));
  }
  v.m.Out8(d.status, command);
}

bool RemapRead(Vorn& v) {
  IssueRemapCommand(v, kReadSectors);
  bool offered = WaitForData(v, kReadDrqPolls);
  if (offered) offered = RunDataPhase(v, [&] { v.m.In8(v.dev.data); });
  RefreshIndicators(v);
  return offered;
}

bool RemapWrite(Vorn& v, uint8_t command) {
  IssueRemapCommand(v, command);
  bool accepted = WaitForData(v, kWriteDrqPolls);
  if (accepted) accepted = RunDataPhase(v, [&] { v.m.Out16(v.dev.data, kRemapFillWord); });
  RefreshIndicators(v);
  return accepted;
}

bool RemapVerify(Vorn& v) {
  IssueRemapCommand(v, kReadVerifyNoRetry);
  WaitBusyClear(v, kVerifyPolls);
  return !v.flags.busy && !v.flags.err;
}

void RemapBlock(Vorn& v) {
  RemapState& remap = v.scan.remap;
  v.scan.run.RetryBlock = true;
  const auto address = ReadRemapAddress(v);
  if (address == remap.RemapRegisters) ++remap.RemapAttempt;
  if (remap.RemapAttempt > kMaxRemapAttempts) return;
  remap.RemapRegisters = address;
  ScanLog(v, "Remap... " + IntToText(remap.RemapAttempt));
  ShowAttempt(v, remap.RemapAttempt);
  RemapRead(v);
  RemapWrite(v, kWriteSectors);
  RemapWrite(v, kWriteSectorsNoRetry);
  WaitBusyClear(v, kSettlePolls);
  if (RemapVerify(v)) {
    ScanLog(v, "Ok, repaired.");
    PrintMarkup(v, R"(\15<OK>)");
    remap.RemapAttempt = 1;
  } else {
    ScanLog(v, "Can't remap.");
    PrintMarkup(v, R"(\15<FAIL>)");
  }
}

}  // namespace vorn
