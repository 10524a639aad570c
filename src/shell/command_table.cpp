#include "shell/command_table.h"

#include <iterator>

#include "device/device_select.h"
#include "device/identify.h"
#include "features/host_protected_area.h"
#include "partition/fdisk.h"
#include "scan/scan_engine.h"
#include "shell/builtin_commands.h"
#include "smart/smart_command.h"
#include "vorn.h"

namespace vorn {
namespace {

// Handlers are named by their command word. A word without a handler yet does nothing,
// exactly like a word that is not in the table.
// FIXME: AERASE, HPA, RX, PWD, UNLOCK, DISPWD, FF, RPM, NHPA, TOF, CX,
// ERASE and AAM get their handlers with their subsystems.
// One entry per line, in the order the words are compared.
// clang-format off
constexpr Command kCommands[] = {
    {"EXIT", EXIT},
    {"ID", [](Vorn& v) { ID(v); }},
    {"SCAN", ScanCommand},
    {"AERASE", nullptr},
    {"HPA", nullptr},
    {"RHPA", RHPA},
    {"RX", nullptr},
    {"CLS", CLS},
    {"PWD", nullptr},
    {"UNLOCK", nullptr},
    {"DISPWD", nullptr},
    {"FF", nullptr},
    {"RPM", nullptr},
    {"NHPA", nullptr},
    {"TOF", nullptr},
    {"COPY", COPY},
    {"INIT", INIT},
    {"FDISK", FDISK},
    {"SMART", [](Vorn& v) { SmartCommand(v, v.shell.command_argument); }},
    {"PORT", PORT},
    {"STOP", STOP},
    {"I", I},
    {"C", COPY},
    {"CX", nullptr},
    {"ERASE", nullptr},
    {"AAM", nullptr},
};
// clang-format on
static_assert(std::size(kCommands) == 26);

}  // namespace

std::span<const Command> CommandTable() {
  return kCommands;
}

}  // namespace vorn
