// SPDX-License-Identifier: GPL-2.0-or-later
// The register shim over SG_IO ATA pass-through: each disk answers at the ports of its device
// number as an ATA device would. Register writes are latched, the value before the last one
// of each register kept as its high-order byte, which reads show while device control's HOB
// bit is set; a 48-bit command goes out in (16) with both bytes. The command write sends the
// command, and the status reads BSY until its reply has come back, which each status read
// and each busy wait looks for, so polling times the drive (through the disk's sg node the
// caller's own thread does it all; without one the transport runs the command on a helper).
// PIO-in data is read back word by word; PIO-out data is collected until the sector count is
// complete, then sent. Soft reset is emulated with the signature, since libata refuses it. IDX
// never shows: pass-through has no index pulse.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/machine.h"
#include "platform/ata_passthrough.h"
#include "platform/sgio_transport.h"

namespace vorn {

struct SgioDisk {
  int number = 1;  // device number 1-10: channel (n-1) div 2, slave when even
  std::unique_ptr<SgioTransport> transport;
};

class SgioBus : public PortBus {
 public:
  // hdparm waits 15 s; a failing drive's own retries can take longer before it answers.
  static constexpr uint32_t kDefaultTimeoutMs = 30000;

  explicit SgioBus(std::vector<SgioDisk> disks, uint32_t timeout_ms = kDefaultTimeoutMs);
  ~SgioBus() override;
  SgioBus(const SgioBus&) = delete;
  SgioBus& operator=(const SgioBus&) = delete;

  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  // A sector's words under one lock instead of one per word.
  void InWords(uint16_t port, std::span<uint16_t> words) override;
  void OutWords(uint16_t port, std::span<const uint16_t> words) override;
  void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) override;
  bool ReadsClockAtCommandEnd(uint16_t status_port) override;

  // Which CDB form the disk at device number n is using now (after a fallback, Twelve).
  CdbForm FormOf(int number) const;

 private:
  enum class Phase : uint8_t { Idle, Busy, DataIn, DataOut, Reset };
  enum class Poll : uint8_t { Running, Ended, Resent };
  struct Unit;
  struct Channel {
    std::array<std::unique_ptr<Unit>, 2> units;
    TaskRegisters latch;  // what an absent unit echoes
    uint8_t selected = 0;
    bool srst = false;
    bool hob = false;  // device control bit 7: reads show the high-order bytes
  };

  Unit* Selected(Channel& ch) { return ch.units[ch.selected].get(); }
  // The selected unit behind data port `port`; null when there is none.
  Unit* DataUnit(uint16_t port);
  Unit* SelectedAt(uint16_t status_port);
  uint8_t ReadRegister(Channel& ch, int offset);
  void WriteRegister(Channel& ch, int offset, uint8_t value);
  void WriteControl(Channel& ch, uint8_t value);
  void StartCommand(Unit& u);
  void PutDataWord(Unit& u, uint16_t word);
  void PutDataWords(Unit& u, std::span<const uint16_t> words);
  uint16_t TakeDataWord(Unit& u);
  size_t TakeDataWords(Unit& u, std::span<uint16_t> words);
  void Send(Unit& u);
  static CdbForm FormFor(const Unit& u);
  Poll PollCommand(Unit& u, uint32_t wait_us);
  void Finish(Unit& u, const Completion& c);

  uint32_t timeout_ms_;
  std::array<Channel, 5> channels_;
};

}  // namespace vorn
