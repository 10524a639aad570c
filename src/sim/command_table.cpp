// SPDX-License-Identifier: GPL-2.0-or-later
// The opcode table and the executor that every command goes through.
#include "sim/commands.h"

namespace vorn::sim {
namespace {

constexpr std::array<CommandEntry, 256> MakeCommandTable() {
  using namespace ata;
  std::array<CommandEntry, 256> t{};
  t[kRecalibrate] = {CmdRecalibrate};
  t[kReadSectors] = t[kReadSectorsNoRetry] = {CmdReadSectors, kLockedAborts};
  t[kWriteSectors] = t[kWriteSectorsNoRetry] = {CmdWriteSectors, kLockedAborts};
  t[kReadVerifySectors] = t[kReadVerifySectorsNoRetry] = {CmdReadVerify, kLockedAborts};
  t[kSeek] = {CmdSeek};
  t[kInitializeDeviceParameters] = {CmdInitializeParameters};
  t[kSmart] = {CmdSmart};
  t[kStandbyImmediate] = {CmdStandby};
  t[kIdentifyDevice] = {CmdIdentify};
  t[kSetFeatures] = {CmdSetFeatures};
  t[kSecuritySetPassword] = {CmdSecuritySetPassword};
  t[kSecurityUnlock] = {CmdSecurityUnlock};
  t[kSecurityDisablePassword] = {CmdSecurityDisable};
  t[kSecurityFreezeLock] = {CmdSecurityFreezeLock};
  t[kReadNativeMaxAddress] = {CmdReadNativeMax};
  t[kSetMaxAddress] = {CmdSetMax, kLockedAborts};
  t[kReadSectorsExt] = {CmdReadSectors, kLockedAborts | kLba48Only};
  t[kWriteSectorsExt] = {CmdWriteSectors, kLockedAborts | kLba48Only};
  t[kReadVerifySectorsExt] = {CmdReadVerify, kLockedAborts | kLba48Only};
  t[kReadNativeMaxAddressExt] = {CmdReadNativeMax, kLba48Only};
  t[kReadLogExt] = {CmdReadLogExt, kLba48Only};
  t[kSetMaxAddressExt] = {CmdSetMax, kLockedAborts | kLba48Only};
  return t;
}

constexpr std::array<CommandEntry, 256> kTable = MakeCommandTable();

}  // namespace

const std::array<CommandEntry, 256>& CommandTable() {
  return kTable;
}

void ExecuteCommand(SimDrive& d, uint8_t opcode) {
  // While a command's own data phase asks for data the drive takes no new command (as a real
  // one may refuse it); only a reset ends that command. Data offered without a command of its
  // own (rx_data) is abandoned by one.
  if (d.drq && d.opcode != 0) return;
  // A new command abandons any data phase and clears the previous outcome. A password block
  // broken off half-way is forgotten with it.
  if (d.data_out && ata::CarriesPassword(d.opcode)) d.buf.fill(0);
  d.EndDataPhase();
  d.err = false;
  d.df = false;
  d.regs.error = 0;
  d.opcode = opcode;
  d.ext = ata::IsExtCommand(opcode);
  const CommandEntry& e = kTable[opcode];
  if (!e.handler || ((e.flags & kLockedAborts) && d.locked) ||
      ((e.flags & kLba48Only) && !d.lba48)) {
    d.after_native_max = 0;
    d.Finish(kCommandUs, ata::kErrorAbrt);
    return;
  }
  e.handler(d);
  // SET MAX ADDRESS (EXT) is accepted only straight after READ NATIVE MAX ADDRESS (EXT).
  if (opcode != ata::kReadNativeMaxAddress && opcode != ata::kReadNativeMaxAddressExt)
    d.after_native_max = 0;
}

}  // namespace vorn::sim
