// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/spindle_speed.h"

#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/indicators.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint16_t kSeconds = 5;
// A drive at rest (DRDY and DSC) with the index pulse off, then on; any other bit spoils it.
constexpr uint8_t kBeforePulse = ata::kStatusDrdy | ata::kStatusDsc;
constexpr uint8_t kPulse = kBeforePulse | ata::kStatusIdx;

// The counting starts where a second begins; the lights follow the drive until then.
TimeOfDay WaitForNextSecond(Vorn& v) {
  const uint8_t second = v.time().Time().second;
  TimeOfDay now = v.time().Time();
  while (now.second == second) {
    RefreshIndicators(v);
    now = v.time().Time();
  }
  return now;
}

}  // namespace

void RPM(Vorn& v) {
  PrintMarkup(v, R"(\07wait... )");
  LineBreak(v);
  TimeOfDay now = WaitForNextSecond(v);
  uint32_t pulses = 0;
  uint16_t seconds = 0;
  // Nothing but a clock reading and one status read per pass, so that no pulse slips by
  // between two reads; the status is read directly, without selecting the device.
  uint8_t status = v.m.In8(v.dev.status);
  while (seconds < kSeconds) {
    const uint8_t second = now.second;
    now = v.time().Time();
    const uint8_t previous = status;
    status = v.m.In8(v.dev.status);
    if (status == kPulse && previous == kBeforePulse) ++pulses;
    if (now.second != second) ++seconds;
  }
  if (pulses == 0)
    PrintMarkup(v, R"(\07Can't determine RPM.)");
  else
    PrintMarkup(v, R"(\07RPM = )" + IntToText(static_cast<int32_t>((pulses + 1) * 12)));
}

}  // namespace vorn
