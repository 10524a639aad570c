// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/command_table.h"

#include <iterator>

#include "drive/device_select.h"
#include "drive/identify_command.h"
#include "drive/init_standby.h"
#include "features/acoustics.h"
#include "features/host_protected_area.h"
#include "features/security.h"
#include "features/seek_test.h"
#include "features/spindle_speed.h"
#include "partition/fdisk.h"
#include "scan/scan_command.h"
#include "shell/builtin_commands.h"
#include "smart/smart_command.h"
#include "tools/disk_image.h"
#include "tools/erase.h"
#include "tools/receive.h"
#include "vorn.h"

namespace vorn {
namespace {

// Handlers are named by their command word (SCAN's and SMART's have the names ScanCommand and
// SmartCommand). One entry per line, in the order the words are compared.
// clang-format off
constexpr Command kCommands[] = {
    {"EXIT", EXIT},
    {"ID", [](Vorn& v) { ID(v); }},
    {"SCAN", ScanCommand},
    {"AERASE", AERASE},
    {"HPA", HPA},
    {"RHPA", RHPA},
    {"RX", RX},
    {"CLS", CLS},
    {"PWD", PWD},
    {"UNLOCK", UNLOCK},
    {"DISPWD", DISPWD},
    {"FF", FF},
    {"RPM", RPM},
    {"NHPA", NHPA},
    {"TOF", TOF},
    {"COPY", COPY},
    {"INIT", INIT},
    {"FDISK", FDISK},
    {"SMART", [](Vorn& v) { SmartCommand(v, v.shell.command_argument); }},
    {"PORT", PORT},
    {"STOP", STOP},
    {"I", I},
    {"C", COPY},
    {"CX", CX},
    {"ERASE", ERASE},
    {"AAM", AAM},
};
// clang-format on
static_assert(std::size(kCommands) == 26);

}  // namespace

std::span<const Command> CommandTable() {
  return kCommands;
}

}  // namespace vorn
