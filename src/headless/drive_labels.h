// SPDX-License-Identifier: GPL-2.0-or-later
// How a headless run names its drive in every output: the device path, model and serial.
#pragma once

#include <cstdint>
#include <string>

#include "device/bus_description.h"

namespace vorn {

struct Vorn;

struct DriveLabels {
  std::string device;  // "/dev/sdb" on SG_IO, "ports:1" by raw ports, "bench:1" simulated
  std::string model, serial, firmware;
};

std::string DevicePath(const BusDescription& bus, uint16_t number);
// From the identified drive; texts as hdparm shows them, without blanks around them.
DriveLabels LabelsOf(const Vorn& v, const BusDescription& bus);

}  // namespace vorn
