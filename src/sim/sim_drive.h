// SPDX-License-Identifier: GPL-2.0-or-later
// One simulated ATA drive at the register level. The drive never sleeps: the bus tells it
// the time of every access, and it works out what the drive would show at that moment.
// Commands run as small handlers (one file per family) that set BSY for the modelled time
// and leave a continuation for when it ends; the PIO data phase is a one-sector buffer
// plus a continuation for when the host has emptied or filled it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "device/ata.h"
#include "device/machine.h"
#include "sim/drive_description.h"
#include "sim/drive_state.h"
#include "sim/media.h"

namespace vorn::sim {

inline constexpr uint64_t kForever = ~uint64_t{0};

struct SimDrive;
using Step = void (*)(SimDrive&);

struct Geometry {
  uint32_t cylinders = 0;
  uint16_t heads = 0, sectors = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// Command-block registers as the drive holds them. Features, count, sector and the cylinders
// keep the value written before the last one too (the high-order byte of a 48-bit command),
// and after a 48-bit command bits 24-47 of the address and 8-15 of the count; reads show
// these while device control's HOB bit is set.
struct TaskRegisters {
  uint8_t features = 0, error = 0, count = 0, sector = 0, cyl_lo = 0, cyl_hi = 0, dev_head = 0;
  uint8_t features_hob = 0, count_hob = 0, sector_hob = 0, cyl_lo_hob = 0, cyl_hi_hob = 0;
};

struct SelfTest {
  bool running = false;  // a background test or off-line collection
  uint8_t kind = 0;      // 0 off-line collection, 1 short, 2 extended
  uint64_t start_us = 0, end_us = 0;
  bool captive = false;  // a captive test holds BSY
};

struct SimDrive {
  SimDrive(const DriveDescription& desc, DriveState state, Clock& clock);
  // Power-off: a drive that keeps a state file already saves its counters into it.
  ~SimDrive();
  SimDrive(const SimDrive&) = delete;
  SimDrive& operator=(const SimDrive&) = delete;

  // Register access at time `now_us`; offsets are those of the command block.
  uint8_t ReadRegister(int offset, uint64_t now_us);
  void WriteRegister(int offset, uint8_t value, uint64_t now_us);
  // The data port. Inside a sector the data phase does not depend on time, so the clock
  // is read only where a sector begins or ends: a word costs a few nanoseconds.
  uint16_t ReadData() {
    if (read_at_ < read_end_) [[likely]]
      return *read_at_++;
    return ReadDataNow();
  }
  void WriteData(uint16_t value) {
    if (write_at_ < write_end_) [[likely]] {
      *write_at_++ = value;
      return;
    }
    WriteDataNow(value);
  }
  uint16_t ReadDataNow();  // out of line: the clock is read only here
  void WriteDataNow(uint16_t value);
  uint16_t ReadData(uint64_t now_us);
  void WriteData(uint16_t value, uint64_t now_us);
  void WriteControl(uint8_t value, uint64_t now_us);
  uint8_t Status(uint64_t now_us);
  // Fault countdown for tests: the `nth` sector from now that READ SECTORS or WRITE SECTORS
  // transfers fails with `error` (once), so every failure point of a transfer can be walked.
  void FailTransfer(uint32_t nth, uint8_t error) {
    fault_countdown = nth;
    fault_error = error;
  }
  // When BSY would clear by itself (kForever while SRST is held), or 0 when not busy.
  uint64_t BusyUntil(uint64_t now_us);
  void Sync(uint64_t now_us);  // run every event due by now

  // --- everything below is the drive's inside, used by the command handlers ---
  void BusyThen(uint64_t us, Step next);        // BSY from event_us for `us`, then `next`
  void Finish(uint64_t us, uint8_t error = 0);  // BSY for `us`, then ready (ERR when error)
  void OfferData(Step after);                   // DRQ with `buf` for the host to read
  void AcceptData(Step after);                  // DRQ asking the host for one sector into `buf`
  void EndDataPhase();                          // DRQ off, whatever was left of the sector dropped
  bool SaveState();  // false (and DF) when the state file could not be written
  // Keeps a non-volatile change made since `before`: saved, or, when the state cannot be
  // written, dropped again (the state back to `before`) and false. A drive that cannot record
  // a change fails the command that asked for it, as it does a reallocation.
  bool SaveChange(const DriveState& before);
  uint32_t PowerOnSeconds(uint64_t now_us) const;  // the drive's whole life, this run included

  DriveDescription desc;
  Clock& clock;
  DriveState nv;  // kept across power cycles, saved beside the image
  Media media;
  uint64_t native_sectors = 0;
  uint64_t max_sectors = 0;  // current user-addressable sectors (volatile or not)
  bool lba48 = false;        // the 48-bit commands: 24h, 27h, 34h, 37h, 42h
  Geometry default_chs, current_chs;
  bool chs_valid = true;
  // The words the drive shipped with and what they record; IDENTIFY rewrites a word only
  // where the drive's state has left what it records.
  std::array<uint16_t, 256> identify_base{};
  DriveState identify_state;
  Geometry identify_chs;
  // Security states as ATA defines them: locked from power-on while a user password is set,
  // frozen by SECURITY FREEZE LOCK until the next power-on, and the unlock attempts.
  bool locked = false, attempts_expired = false, frozen = false;
  uint8_t unlock_attempts = 0;
  bool spinning = true;
  uint64_t spin_origin_us = 0;  // an index pulse starts every revolution from here
  uint64_t revolution_us = 0;
  // The start of the revolution last seen by a status read, counted from spin_origin_us in
  // microseconds times the rpm: a turn is exactly kTurnUnits, whatever the speed.
  uint64_t turn_start = 0;
  static constexpr uint64_t kTurnUnits = 60'000'000;
  // SET MAX ADDRESS (EXT) is taken only right after READ NATIVE MAX ADDRESS (EXT): the opcode
  // of that command, 0 after any other.
  uint8_t after_native_max = 0;

  TaskRegisters regs;
  bool drdy = true, drq = false, err = false, df = false;
  uint64_t dsc_at_us = 0;  // DSC is set from this time on
  bool busy = false;
  bool srst = false;
  bool hob = false;  // device control bit 7: register reads show the high-order bytes
  uint64_t busy_until_us = 0;
  Step on_ready = nullptr;
  uint64_t event_us = 0;  // the time of the event being handled
  uint8_t pending_error = 0;

  std::array<uint16_t, 256> buf{};
  bool data_out = false;
  Step on_buffer = nullptr;
  // The words of `buf` the host may move without the drive looking at the time: all but
  // the last one of the sector, whose transfer ends the sector.
  uint16_t* read_at_ = nullptr;
  uint16_t* read_end_ = nullptr;
  uint16_t* write_at_ = nullptr;
  uint16_t* write_end_ = nullptr;

  // The running command.
  uint8_t opcode = 0;
  uint64_t lba = 0;         // the next sector to process
  uint32_t left = 0;        // sectors still to process
  bool chs = false;         // addressed in CHS: report addresses in CHS form
  bool ext = false;         // a 48-bit command: report addresses and counts in 48-bit form
  uint64_t media_us = 0;    // when the drive reaches the next sector on the media
  double media_rem_us = 0;  // the fraction of a microsecond media_us leaves out
  uint64_t head_cylinder = 0;
  uint64_t seq_lba = kNoSequence;  // the sector that follows the last one the drive read
  uint64_t seq_end_us = 0;
  static constexpr uint64_t kNoSequence = ~uint64_t{0};

  SelfTest test;
  size_t rx_next = 0;            // the next word of desc.rx_words to offer
  uint64_t powered_on_us = 0;    // when this power-on began
  uint32_t power_on_base_s = 0;  // powered-on seconds before it
  uint32_t fault_countdown = 0;
  uint8_t fault_error = 0;
  // Per defect, per sector: failing reads left of a flaky range (empty for the others).
  std::vector<std::vector<uint32_t>> flaky_left;
  uint64_t rng = 1;
};

}  // namespace vorn::sim
