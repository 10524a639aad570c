// INIT (soft reset, INITIALIZE DEVICE PARAMETERS, RECALIBRATE), I and STOP.
#include <cstdint>

#include "console/line_input.h"
#include "console/markup.h"
#include "device/ata.h"
#include "device/channels.h"
#include "device/device_context.h"
#include "device/identify.h"
#include "device/indicators.h"
#include "device/task_file.h"
#include "device/waits.h"

namespace vorn {
namespace {

constexpr int kResetLimit = 1000, kParametersLimit = 500, kRecalibrateLimit = 1000;
constexpr std::string_view kNotResponding =
    "\r\n! ERROR: Drive not responding or operation cancelled\r\n";

using S = PollStep;

// ERR ends the wait too, so a rejected command is reported at once instead of using up the limit.
bool ReadyOrError(const StatusFlags& f) {
  return ReadyNotBusy(f) || f.err;
}

// INIT's polls test the state only after a poll, and run one poll past their limit. Esc
// says so at once and ends the step as not responding.
WaitResult RunInitWait(DeviceContext& v, Awaited awaited, int32_t limit, PollSteps poll) {
  const WaitResult r = RunWait(v, {.awaited = awaited,
                                   .polls = limit + 1,
                                   .timeout_at = limit + 1,
                                   .poll = poll,
                                   .look_first = false});
  // The caller then prints kNotResponding, whose leading line break puts it below this text.
  if (r == WaitResult::UserBreak) {
    ColorClearToEol(v, 12);
    v.con().Write("User break");
  }
  return r;
}

void Report(DeviceContext& v, int color, std::string_view text) {
  ColorClearToEol(v, color);
  v.con().Write(text);
}

void ReportResetOrRecalibrate(DeviceContext& v, WaitResult result) {
  // The wait's result comes first: ERR is judged only once the drive has reached the awaited
  // state.
  if (result != WaitResult::Completed)
    Report(v, 12, kNotResponding);
  else if (v.flags.err)
    Report(v, 12, "FAIL\r\n");
  else
    Report(v, 2, "OK\r\n");
}

void ResetDrive(DeviceContext& v) {
  const CurrentDevice& d = v.dev;
  PrintMarkup(v, R"(\07Device Reset... )");
  v.m.Out8(d.head, d.device_bit);
  v.m.Out8(d.control, ata::kControlSrst);
  // The awaited state never holds, so all ten polls run: this is how long SRST stays set, with the
  // lights kept current.
  RunWait(v, {.awaited = [](const StatusFlags&) { return false; },
              .polls = 10,
              .timeout_at = 10,
              .poll = {S::Wait, S::Refresh},
              .look_first = false});
  v.m.Out8(d.control, 0x00);
  // After SRST is released a drive needs a moment (ATA asks for at least 2 ms) before its status
  // can be relied on.
  v.m.clock.WaitUs(10'000);
  RefreshIndicators(v);
  v.m.Out8(d.head, d.device_bit);
  const WaitResult r = RunInitWait(v, ReadyNotBusy, kResetLimit, {S::Refresh, S::Wait, S::Esc});
  // Each refresh writes LegacySelect to the device/head register, so the bare device bit is put
  // back after polling.
  v.m.Out8(d.head, d.device_bit);
  ReportResetOrRecalibrate(v, r);
}

void SetDriveParameters(DeviceContext& v) {
  const DriveInfo& info = v.drive;
  // Geometry that is still zero or beyond the CHS limits skips the step without a message; the
  // head number has only four bits.
  if (info.heads < 1 || info.heads > 16 || info.sectors < 1 || info.sectors > 63) return;
  PrintMarkup(v, R"(\07Setting Drive Parameters... )");
  using R = TaskRegister;
  // The command goes last, because writing it starts execution.
  static constexpr R kOrder[] = {R::Count, R::Head, R::Command};
  // The head field takes the highest head number, not the count: 16 heads are sent as 15.
  WriteRegisters(v,
                 {.count = static_cast<uint8_t>(info.sectors),
                  .head = ChsSelect(v, static_cast<uint8_t>(info.heads - 1)),
                  .command = ata::kInitializeDeviceParameters},
                 kOrder);
  const WaitResult r =
      RunInitWait(v, ReadyOrError, kParametersLimit, {S::Refresh, S::Wait, S::Esc});
  if (r != WaitResult::Completed)
    Report(v, 12, kNotResponding);
  else if (!v.flags.err)
    Report(v, 2, "OK.");
  else
    Report(v, 12, "FAIL.");
  LineBreak(v);
}

void RecalibrateDrive(DeviceContext& v) {
  PrintMarkup(v, R"(\07Recalibrating... )");
  WriteRegisters(v, {.head = v.dev.device_bit, .command = ata::kRecalibrate}, order::kHeadCommand);
  // The wait precedes the refresh here, so status is not sampled straight after the command was
  // written.
  const WaitResult r =
      RunInitWait(v, ReadyNotBusy, kRecalibrateLimit, {S::Wait, S::Refresh, S::Esc});
  ReportResetOrRecalibrate(v, r);
}

}  // namespace

// Each step reports its own outcome and the next one runs regardless.
void INIT(DeviceContext& v) {
  // The parameters follow the reset, which may return the drive to its default geometry.
  ResetDrive(v);
  SetDriveParameters(v);
  RecalibrateDrive(v);
}

void I(DeviceContext& v) {
  if (ID(v)) INIT(v);
  v.dev.drive_ready = true;
}

void STOP(DeviceContext& v) {
  v.dev.drive_ready = false;
  // Returns once the command is written, without waiting for the drive to finish.
  WriteRegisters(v, {.head = LegacySelect(v.dev.device_bit), .command = ata::kStandbyImmediate},
                 order::kHeadCommand);
}

}  // namespace vorn
