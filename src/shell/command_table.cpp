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

namespace vorn {
namespace {

// Handlers are named by their command word. A word without a handler yet does nothing,
// exactly like a word that is not in the table.
// FIXME: AERASE, RX, FF, TOF, SMART and ERASE get their handlers with their subsystems.
// One entry per line, in the order the words are compared.
// clang-format off
constexpr Command kCommands[] = {
    {"EXIT", EXIT},
    {"ID", [](Vorn& v) { ID(v); }},
    {"SCAN", ScanCommand},
    {"AERASE", nullptr},
    {"HPA", HPA},
    {"RHPA", RHPA},
    {"RX", nullptr},
    {"CLS", CLS},
    {"PWD", PWD},
    {"UNLOCK", UNLOCK},
    {"DISPWD", DISPWD},
    {"FF", nullptr},
    {"RPM", RPM},
    {"NHPA", NHPA},
    {"TOF", nullptr},
    {"COPY", COPY},
    {"INIT", INIT},
    {"FDISK", FDISK},
    {"SMART", nullptr},
    {"PORT", PORT},
    {"STOP", STOP},
    {"I", I},
    {"C", COPY},
    {"CX", CX},
    {"ERASE", nullptr},
    {"AAM", AAM},
};
// clang-format on
static_assert(std::size(kCommands) == 26);

}  // namespace

std::span<const Command> CommandTable() {
  return kCommands;
}

}  // namespace vorn
