#include "headless/drive_start.h"

#include "device/channels.h"
#include "device/identify.h"
#include "device/indicators.h"
#include "device/waits.h"
#include "vorn.h"

namespace vorn {

// The console's routines print as they go; a headless run's screen is never shown, so only
// their results count here.
std::string StartDrive(Vorn& v, uint16_t number, bool initialise) {
  const std::string where = "device " + std::to_string(number);
  if (number < kFirstDevice || number > kLastDevice) return where + ": devices are 1 to 10";
  v.dev.number = number;
  SelectDevice(v, (number - 1) / 2, number % 2 == 0);
  // The probe's look first: a device that is not there is told at once, where IDENTIFY would
  // wait its whole time-out for it.
  RefreshIndicators(v);
  if (WaitProbeReady(v) != WaitResult::Completed) return where + ": no drive answers";
  if (!ID(v)) return where + ": the drive did not identify itself";
  if (initialise) INIT(v);
  v.dev.drive_ready = true;
  return {};
}

}  // namespace vorn
