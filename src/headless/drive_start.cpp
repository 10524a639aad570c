#include "headless/drive_start.h"

#include "device/channels.h"
#include "device/device_select.h"
#include "device/identify.h"
#include "vorn.h"

namespace vorn {

// The console's routines print as they go; a headless run's screen is never shown, so only
// their results count here.
std::string StartDrive(Vorn& v, uint16_t number, bool initialise) {
  const std::string where = "device " + std::to_string(number);
  if (number < kFirstDevice || number > kLastDevice) return where + ": devices are 1 to 10";
  v.dev.number = number;
  SelectDevice(v, (number - 1) / 2, number % 2 == 0);
  if (ProbeDevice(v, number).empty()) return where + ": no drive answers";
  if (!ID(v)) return where + ": the drive did not identify itself";
  if (initialise) INIT(v);
  v.dev.drive_ready = true;
  return {};
}

}  // namespace vorn
