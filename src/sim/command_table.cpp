// The opcode table and the executor that every command goes through.
#include "sim/commands.h"

namespace vorn::sim {
namespace {

constexpr std::array<CommandEntry, 256> MakeCommandTable() {
  std::array<CommandEntry, 256> t{};
  t[0x10] = {CmdRecalibrate, 0};
  t[0x20] = t[0x21] = {CmdReadSectors, kLockedAborts};
  t[0x30] = t[0x31] = {CmdWriteSectors, kLockedAborts};
  t[0x40] = t[0x41] = {CmdReadVerify, kLockedAborts};
  t[0x70] = {CmdSeek, 0};
  t[0x91] = {CmdInitializeParameters, 0};
  t[0xB0] = {CmdSmart, 0};
  t[0xE0] = {CmdStandby, 0};
  t[0xEC] = {CmdIdentify, 0};
  t[0xEF] = {CmdSetFeatures, 0};
  t[0xF1] = {CmdSecuritySetPassword, 0};
  t[0xF2] = {CmdSecurityUnlock, 0};
  t[0xF6] = {CmdSecurityDisable, 0};
  t[0xF8] = {CmdReadNativeMax, 0};
  t[0xF9] = {CmdSetMax, kLockedAborts};
  return t;
}

constexpr std::array<CommandEntry, 256> kTable = MakeCommandTable();

}  // namespace

const std::array<CommandEntry, 256>& CommandTable() {
  return kTable;
}

void ExecuteCommand(SimDrive& d, uint8_t opcode) {
  // A new command abandons any data phase and clears the previous outcome.
  d.EndDataPhase();
  d.err = false;
  d.df = false;
  d.regs.error = 0;
  d.opcode = opcode;
  const CommandEntry& e = kTable[opcode];
  if (!e.handler || ((e.flags & kLockedAborts) && d.locked)) {
    d.after_native_max = false;
    d.Finish(kCommandUs, kErrAbrt);
    return;
  }
  e.handler(d);
  // SET MAX ADDRESS is accepted only straight after READ NATIVE MAX ADDRESS.
  if (opcode != 0xF8) d.after_native_max = false;
}

}  // namespace vorn::sim
