// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/init_standby.h"

#include <string_view>

#include "console/line_input.h"
#include "console/markup.h"
#include "device/reset_standby.h"
#include "drive/identify_command.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr std::string_view kNotResponding =
    "\r\n! ERROR: Drive not responding or operation cancelled\r\n";

void Report(Vorn& v, int color, std::string_view text) {
  ColorClearToEol(v, color);
  v.con().Write(text);
}

// Esc says so at once and ends the step as not responding.
void ReportBreak(Vorn& v, const WaitReply& r) {
  if (r == WaitResult::UserBreak) Report(v, 12, "User break");
}

void ReportResetOrRecalibrate(Vorn& v, const WaitReply& r) {
  ReportBreak(v, r);
  // A wait can complete with ERR set, so the result and the flag are tested apart: no completion
  // means not responding, completion with ERR means FAIL.
  if (r != WaitResult::Completed)
    Report(v, 12, kNotResponding);
  else if (r.flags.err)
    Report(v, 12, "FAIL\r\n");
  else
    Report(v, 2, "OK\r\n");
}

void SetDriveParameters(Vorn& v) {
  // When ParametersFit says no, nothing is sent or printed and INIT goes on to recalibrate.
  if (!ParametersFit(v)) return;
  PrintMarkup(v, R"(\07Setting Drive Parameters... )");
  const WaitReply r = SetDeviceParameters(v);
  ReportBreak(v, r);
  if (r != WaitResult::Completed)
    Report(v, 12, kNotResponding);
  else if (!r.flags.err)
    Report(v, 2, "OK.");
  else
    Report(v, 12, "FAIL.");
  LineBreak(v);
}

}  // namespace

// Each step reports its own outcome and the next one runs regardless.
void INIT(Vorn& v) {
  PrintMarkup(v, R"(\07Device Reset... )");
  ReportResetOrRecalibrate(v, ResetDevice(v));
  SetDriveParameters(v);
  PrintMarkup(v, R"(\07Recalibrating... )");
  ReportResetOrRecalibrate(v, Recalibrate(v));
}

void I(Vorn& v) {
  if (ID(v)) INIT(v);
  v.dev.drive_ready = true;
}

void STOP(Vorn& v) {
  v.dev.drive_ready = false;
  StandbyImmediate(v);
}

}  // namespace vorn
