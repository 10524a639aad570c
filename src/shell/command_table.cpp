#include "shell/command_table.h"

#include <iterator>

#include "device/device_select.h"
#include "device/identify.h"
#include "features/acoustics.h"
#include "features/host_protected_area.h"
#include "features/security.h"
#include "features/seek_test.h"
#include "features/spindle_speed.h"
#include "partition/fdisk.h"
#include "scan/scan_engine.h"
#include "shell/builtin_commands.h"
#include "tools/disk_image.h"
#include "tools/erase.h"
#include "tools/receive.h"

namespace vorn {
namespace {

// Handlers are named by their command word. A word without a handler yet does nothing,
// exactly like a word that is not in the table.
// FIXME: SMART gets its handler with its subsystem.
// One entry per line, in the order the words are compared.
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
    {"SMART", nullptr},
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
