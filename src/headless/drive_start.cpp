// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/drive_start.h"

#include <cstdio>

#include "device/device_probe.h"
#include "device/identify.h"
#include "device/identify_decode.h"
#include "device/indicators.h"
#include "device/reset_standby.h"
#include "device/waits.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int32_t kIdentifyLimit = 1000;  // polls of 10 ms, as ID waits

std::string WaitText(const WaitReply& r) {
  switch (r.result) {
    case WaitResult::TimeOut:
      return "no answer within its time";
    case WaitResult::UserBreak:
      return "stopped";
    case WaitResult::DeviceError:
      break;
    case WaitResult::Completed:
      return "done";
  }
  char text[64];
  std::snprintf(text, sizeof text, "an error (status %02Xh, error %02Xh)", r.flags.status,
                r.flags.error);
  return text;
}

// What ID keeps of the identify words; false for a geometry INITIALIZE DEVICE PARAMETERS
// and the CHS commands cannot use, as ID refuses it.
bool KeepIdentify(DriveInfo& d, const std::array<uint16_t, kIdentifyWords>& words) {
  d.identify = words;
  const IdentifyFields f = DecodeIdentify(d.identify);
  d.model = f.model;
  d.heads = f.heads;
  d.sectors = f.sectors;
  d.cylinders = f.cylinders;
  if (d.sectors == 0 || d.sectors > 63 || d.heads == 0) return false;
  d.lba_capacity = f.lba_capacity;
  d.lba48_capacity = f.lba48_capacity;
  d.cylinders = DriveCylinders(f);
  d.size_mb = DriveSizeMb(LbaCapacity(d), d.cylinders, d.heads, d.sectors);
  return true;
}

}  // namespace

std::string StartDrive(Vorn& v, uint16_t number, bool initialise) {
  const std::string where = "device " + std::to_string(number);
  if (number < kFirstDevice || number > kLastDevice) return where + ": devices are 1 to 10";
  SelectDeviceNumber(v, number);
  // The probe's look first: a device that is not there is told at once, where IDENTIFY would
  // wait its whole time-out for it.
  RefreshIndicators(v);
  if (WaitProbeReady(v).result != WaitResult::Completed) return where + ": no drive answers";
  const IdentifyReply id = ReadIdentify(v, kIdentifyLimit);
  if (id.wait.result != WaitResult::Completed)
    return where + ": IDENTIFY DEVICE ended with " + WaitText(id.wait);
  if (!KeepIdentify(v.drive, id.words))
    return where + ": the drive reports an invalid geometry (" + std::to_string(v.drive.heads) +
           " heads, " + std::to_string(v.drive.sectors) + " sectors per track)";
  if (initialise) {  // as INIT: each step runs whatever the one before said
    ResetDevice(v);
    if (ParametersFit(v)) SetDeviceParameters(v);
    const WaitReply recalibrated = Recalibrate(v);
    if (recalibrated.result == WaitResult::UserBreak) return where + ": stopped";
  }
  v.dev.drive_ready = true;
  return {};
}

}  // namespace vorn
