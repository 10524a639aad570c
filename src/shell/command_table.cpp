#include "shell/command_table.h"

#include <array>

#include "device/device_select.h"
#include "device/identify.h"
#include "features/host_protected_area.h"
#include "partition/fdisk.h"
#include "scan/scan_engine.h"
#include "shell/builtin_commands.h"

namespace vorn {
namespace {

void RunIdCommand(Vorn& v) {
  ID(v);
}

// Words without a handler yet do nothing, exactly like a word that is not in the table.
// FIXME: AERASE, HPA, RX, PWD, UNLOCK, DISPWD, FF, RPM, NHPA, TOF, SMART, CX,
// ERASE and AAM get their handlers with their subsystems.
constexpr std::array<Command, 26> kCommands{{
    {"EXIT", RunExitCommand}, {"ID", RunIdCommand},
    {"SCAN", ScanCommand},    {"AERASE", nullptr},
    {"HPA", nullptr},         {"RHPA", RHPA},
    {"RX", nullptr},          {"CLS", RunClsCommand},
    {"PWD", nullptr},         {"UNLOCK", nullptr},
    {"DISPWD", nullptr},      {"FF", nullptr},
    {"RPM", nullptr},         {"NHPA", nullptr},
    {"TOF", nullptr},         {"COPY", RunCopyCommand},
    {"INIT", INIT},           {"FDISK", FDISK},
    {"SMART", nullptr},       {"PORT", PORT},
    {"STOP", STOP},           {"I", I},
    {"C", RunCopyCommand},    {"CX", nullptr},
    {"ERASE", nullptr},       {"AAM", nullptr},
}};

}  // namespace

std::span<const Command> CommandTable() {
  return kCommands;
}

}  // namespace vorn
