// SPDX-License-Identifier: GPL-2.0-or-later
// The one scripted bus, for the few cases the simulated bench cannot show: a status register
// that follows a script over virtual time (ERR without DRQ at a chosen poll, BSY clearing at a
// chosen microsecond), or a command answered by a script in place of the drive (refused, busy
// for a minute, IDENTIFY words no drive would send). It answers for the primary channel's
// device in front of an inner bus (the simulated bench, or nothing: a floating bus); whatever
// no script answers goes to the inner bus unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "device/machine.h"
#include "platform/virtual_machine.h"

namespace vorn::test {

class ScriptedBus : public PortBus {
 public:
  struct Step {
    uint64_t from_us;  // from the script's start; the last step holds
    uint8_t status;
  };
  struct Script {
    std::vector<Step> status = {};
    uint8_t error = 0;                 // what the error register reads while the script runs
    std::vector<uint16_t> words = {};  // what the data port gives; reading the last ends the script
  };

  explicit ScriptedBus(VirtualClock& clock, PortBus* inner = nullptr)
      : clock_(clock), inner_(inner ? inner : &floating_) {}
  void SetInner(PortBus* inner) { inner_ = inner ? inner : &floating_; }

  // From now on the registers follow the script, whatever the host writes.
  void Show(Script script);
  // The next `opcode` written to the command register starts the script in place of the
  // inner drive. A later command ends it (one written while the script shows BSY is lost, as
  // on a busy drive), and so does reading its last data word.
  void Answer(uint8_t opcode, Script script);

  // True: WaitWhileBusy ends where the script clears BSY, as the buses that can tell do.
  // False: a scripted wait is taken whole, as on raw ports.
  bool busy_aware = false;
  int status_reads = 0;   // reads of 1F7h, scripted or not
  int words_written = 0;  // data port writes while a script runs

  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) override;

 private:
  struct Running {
    Script script;
    uint64_t start_us = 0;
    bool ends_at_command = false;
    size_t next_word = 0;
  };
  uint8_t ScriptedStatus() const;
  bool ScriptedBusy() const { return running_ && (ScriptedStatus() & 0x80); }
  bool CommandBlock(uint16_t port) const { return port >= 0x1F0 && port <= 0x1F7; }

  VirtualClock& clock_;
  FloatingBus floating_;
  PortBus* inner_;
  std::optional<Running> running_;
  std::vector<std::pair<uint8_t, Script>> answers_;
};

}  // namespace vorn::test
