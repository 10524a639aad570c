// INIT (soft reset, INITIALIZE DEVICE PARAMETERS, RECALIBRATE), I and STOP.
#include <cstdint>

#include "console/line_input.h"
#include "console/markup.h"
#include "device/channels.h"
#include "device/identify.h"
#include "device/indicators.h"
#include "device/waits.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint32_t kPollUs = 10'000;
constexpr int kResetLimit = 1000, kParametersLimit = 500, kRecalibrateLimit = 1000;
constexpr uint8_t kInitializeDeviceParameters = 0x91;
constexpr uint8_t kRecalibrate = 0x10;
constexpr uint8_t kStandbyImmediate = 0xE0;
constexpr std::string_view kNotResponding =
    "\r\n! ERROR: Drive not responding or operation cancelled\r\n";

bool ReadyNotBusy(const StatusFlags& f) {
  return f.drdy && !f.busy;
}

// Esc in an INIT poll says so at once and runs the count past its limit.
void CheckBreak(Vorn& v, int& n, int limit) {
  if (!EscPressed(v)) return;
  n = limit + 2;
  ColorClearToEol(v, 12);
  v.con().Write("User break");
}

void Report(Vorn& v, int color, std::string_view text) {
  ColorClearToEol(v, color);
  v.con().Write(text);
}

void ReportResetOrRecalibrate(Vorn& v, bool timed_out) {
  if (timed_out)
    Report(v, 12, kNotResponding);
  else if (v.flags.err)
    Report(v, 12, "FAIL\r\n");
  else
    Report(v, 2, "OK\r\n");
}

void ResetDrive(Vorn& v) {
  const CurrentDevice& d = v.dev;
  PrintMarkup(v, R"(\07Device Reset... )");
  v.m.Out8(d.head, d.device_bit);
  v.m.Out8(d.control, 0x04);
  for (int i = 0; i < 10; ++i) {
    v.m.clock.WaitUs(kPollUs);
    RefreshIndicators(v);
  }
  v.m.Out8(d.control, 0x00);
  v.m.clock.WaitUs(kPollUs);
  RefreshIndicators(v);
  v.m.Out8(d.head, d.device_bit);
  int n = 0;
  do {
    RefreshIndicators(v);
    ++n;
    v.m.clock.WaitUs(kPollUs);
    CheckBreak(v, n, kResetLimit);
  } while (n <= kResetLimit && !ReadyNotBusy(v.flags));
  v.m.Out8(d.head, d.device_bit);
  ReportResetOrRecalibrate(v, n > kResetLimit);
}

void SetDriveParameters(Vorn& v) {
  const DriveInfo& info = v.drive;
  if (info.heads < 1 || info.heads > 16 || info.sectors < 1 || info.sectors > 63) return;
  const CurrentDevice& d = v.dev;
  PrintMarkup(v, R"(\07Setting Drive Parameters... )");
  v.m.Out8(d.count, static_cast<uint8_t>(info.sectors));
  v.m.Out8(d.head, ChsSelect(v, static_cast<uint8_t>(info.heads - 1)));
  v.m.Out8(d.status, kInitializeDeviceParameters);
  int n = 0;
  do {
    RefreshIndicators(v);
    ++n;
    v.m.clock.WaitUs(kPollUs);
    CheckBreak(v, n, kParametersLimit);
  } while (n <= kParametersLimit && !ReadyNotBusy(v.flags) && !v.flags.err);
  if (n > kParametersLimit)
    Report(v, 12, kNotResponding);
  else if (!v.flags.err)
    Report(v, 2, "OK.");
  else
    Report(v, 12, "FAIL.");
  LineBreak(v);
}

void RecalibrateDrive(Vorn& v) {
  const CurrentDevice& d = v.dev;
  PrintMarkup(v, R"(\07Recalibrating... )");
  v.m.Out8(d.head, d.device_bit);
  v.m.Out8(d.status, kRecalibrate);
  int n = 0;
  do {
    ++n;
    v.m.clock.WaitUs(kPollUs);
    RefreshIndicators(v);
    CheckBreak(v, n, kRecalibrateLimit);
  } while (n <= kRecalibrateLimit && !ReadyNotBusy(v.flags));
  ReportResetOrRecalibrate(v, n > kRecalibrateLimit);
}

}  // namespace

// Each step reports its own outcome and the next one runs regardless.
void INIT(Vorn& v) {
  ResetDrive(v);
  SetDriveParameters(v);
  RecalibrateDrive(v);
}

void I(Vorn& v) {
  if (ID(v)) INIT(v);
  v.dev.drive_ready = true;
}

void STOP(Vorn& v) {
  v.dev.drive_ready = false;
  v.m.Out8(v.dev.head, LegacySelect(v.dev.device_bit));
  v.m.Out8(v.dev.status, kStandbyImmediate);
}

}  // namespace vorn
