// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/reset_standby.h"

#include <cstdint>

#include "device/ata.h"
#include "device/channels.h"
#include "device/device_context.h"
#include "device/indicators.h"
#include "device/task_file.h"

namespace vorn {
namespace {

// Brings the current drive through soft reset, geometry setup and recalibration, and puts it in
// standby. The three initialisation steps write registers and then hand RunInitWait a condition,
// one of these poll limits and the steps of a poll; its reply goes back to the caller. Standby
// only writes its registers.
constexpr int kResetLimit = 1000, kParametersLimit = 500, kRecalibrateLimit = 1000;

using S = PollStep;

bool ReadyOrError(const StatusFlags& f) {
  return ReadyNotBusy(f) || f.err;
}

// These polls test the state only after a poll, and run one poll past their limit.
WaitReply RunInitWait(DeviceContext& v, Awaited awaited, int32_t limit, PollSteps poll) {
  // A limit of 500 becomes 501 in both fields.
  return RunWait(v, {.awaited = awaited,
                     .polls = limit + 1,
                     .timeout_at = limit + 1,
                     .poll = poll,
                     .look_first = false});
}

}  // namespace

WaitReply ResetDevice(DeviceContext& v) {
  const CurrentDevice& d = v.dev;
  v.m.Out8(d.head, d.device_bit);
  v.m.Out8(d.control, ata::kControlSrst);
  // The condition is never true, so this wait serves as a delay that keeps SRST set for its ten
  // polls.
  RunWait(v, {.awaited = [](const StatusFlags&) { return false; },
              .polls = 10,
              .timeout_at = 10,
              .poll = {S::Wait, S::Refresh},
              .look_first = false});
  v.m.Out8(d.control, 0x00);
  // The drive needs time after SRST clears before its status means anything; 10,000 us is 10 ms.
  v.m.clock.WaitUs(10'000);
  RefreshIndicators(v);
  // A soft reset puts the selection back to device 0, so the wanted device is chosen again before
  // its status is polled.
  v.m.Out8(d.head, d.device_bit);
  const WaitReply r = RunInitWait(v, ReadyNotBusy, kResetLimit, {S::Refresh, S::Wait, S::Esc});
  v.m.Out8(d.head, d.device_bit);
  return r;
}

bool ParametersFit(const DeviceContext& v) {
  const DriveInfo& info = v.drive;
  return info.heads >= 1 && info.heads <= 16 && info.sectors >= 1 && info.sectors <= 63;
}

WaitReply SetDeviceParameters(DeviceContext& v) {
  const DriveInfo& info = v.drive;
  using R = TaskRegister;
  static constexpr R kOrder[] = {R::Count, R::Head, R::Command};
  // The command takes the highest head number, not the number of heads: 16 heads go as 15.
  // ParametersFit must hold first, since 0 heads would wrap to 255 in the cast.
  WriteRegisters(v,
                 {.count = static_cast<uint8_t>(info.sectors),
                  .head = ChsSelect(v, static_cast<uint8_t>(info.heads - 1)),
                  .command = ata::kInitializeDeviceParameters},
                 kOrder);
  return RunInitWait(v, ReadyOrError, kParametersLimit, {S::Refresh, S::Wait, S::Esc});
}

WaitReply Recalibrate(DeviceContext& v) {
  WriteRegisters(v, {.head = v.dev.device_bit, .command = ata::kRecalibrate}, order::kHeadCommand);
  // Here Wait stands before Refresh, so the drive has time to raise BSY before the first status
  // sample.
  return RunInitWait(v, ReadyNotBusy, kRecalibrateLimit, {S::Wait, S::Refresh, S::Esc});
}

void StandbyImmediate(DeviceContext& v) {
  WriteRegisters(v, {.head = LegacySelect(v.dev.device_bit), .command = ata::kStandbyImmediate},
                 order::kHeadCommand);
}

}  // namespace vorn
