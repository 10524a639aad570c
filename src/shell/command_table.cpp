#include "shell/command_table.h"

#include <array>

#include "shell/builtin_commands.h"

namespace vorn {
namespace {

// Words without a handler yet do nothing, exactly like a word that is not in the table.
// FIXME: ID, SCAN, AERASE, HPA, RHPA, RX, PWD, UNLOCK, DISPWD, FF, RPM, NHPA, TOF, INIT, FDISK,
// SMART, PORT, STOP, I, CX, ERASE and AAM get their handlers with their subsystems.
constexpr std::array<Command, 26> kCommands{{
    {"EXIT", RunExitCommand}, {"ID", nullptr},     {"SCAN", nullptr},     {"AERASE", nullptr},
    {"HPA", nullptr},         {"RHPA", nullptr},   {"RX", nullptr},       {"CLS", RunClsCommand},
    {"PWD", nullptr},         {"UNLOCK", nullptr}, {"DISPWD", nullptr},   {"FF", nullptr},
    {"RPM", nullptr},         {"NHPA", nullptr},   {"TOF", nullptr},      {"COPY", RunCopyCommand},
    {"INIT", nullptr},        {"FDISK", nullptr},  {"SMART", nullptr},    {"PORT", nullptr},
    {"STOP", nullptr},        {"I", nullptr},      {"C", RunCopyCommand}, {"CX", nullptr},
    {"ERASE", nullptr},       {"AAM", nullptr},
}};

}  // namespace

std::span<const Command> CommandTable() {
  return kCommands;
}

}  // namespace vorn
