// SPDX-License-Identifier: GPL-2.0-or-later
// The command handlers, one file per family, and what they share: the opcode table,
// addressing through the current translation, and the timing model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/sim_drive.h"

namespace vorn::sim {

// Command table flags.
inline constexpr uint8_t kLockedAborts = 0x01;  // media access: refused while locked
inline constexpr uint8_t kLba48Only = 0x02;     // a 48-bit command: unknown without lba48

struct CommandEntry {
  Step handler = nullptr;
  uint8_t flags = 0;
};

const std::array<CommandEntry, 256>& CommandTable();
// The command register write: the one place every command starts.
void ExecuteCommand(SimDrive& d, uint8_t opcode);

// identify.cpp
void CmdIdentify(SimDrive& d);
std::array<uint16_t, 256> IdentifyWords(const SimDrive& d);
// At power-on: the shipped words, the state they record and the translation they name.
void AdoptIdentify(SimDrive& d);
// read_write.cpp (the 28-bit commands and their EXT forms alike)
void CmdReadVerify(SimDrive& d);
void CmdReadSectors(SimDrive& d);
void CmdWriteSectors(SimDrive& d);
// max_address.cpp
void CmdReadNativeMax(SimDrive& d);
void CmdSetMax(SimDrive& d);
// security.cpp
void CmdSecuritySetPassword(SimDrive& d);
void CmdSecurityUnlock(SimDrive& d);
void CmdSecurityDisable(SimDrive& d);
void PowerOnSecurity(SimDrive& d);
// smart.cpp
void CmdSmart(SimDrive& d);
void UpdateSelfTest(SimDrive& d, uint64_t now_us);
void InterruptSelfTest(SimDrive& d, uint8_t result);
std::array<uint8_t, 512> SmartDataSector(SimDrive& d, uint64_t now_us);
// smart_logs.cpp: the summary error log and the self-test log.
using LogSector = std::array<uint8_t, 512>;
// A command that failed on the media: `issued` holds its registers as the host wrote them,
// the drive's registers and pending_error what it reports.
void LogCommandError(SimDrive& d, const TaskRegisters& issued);
void LogSelfTest(SimDrive& d, uint8_t subcommand, uint8_t status, std::optional<uint64_t> failing);
LogSector SummaryErrorLog(const SimDrive& d);
LogSector SelfTestLog(const SimDrive& d);
// The extended comprehensive error log (03h), the extended self-test log (07h) and the log
// directory (00h), one page each.
LogSector ExtErrorLog(const SimDrive& d);
LogSector ExtSelfTestLog(const SimDrive& d);
LogSector LogDirectory(const SimDrive& d);
void CmdReadLogExt(SimDrive& d);
// security.cpp
void CmdSecurityFreezeLock(SimDrive& d);
// power.cpp
void CmdInitializeParameters(SimDrive& d);
void CmdRecalibrate(SimDrive& d);
void CmdStandby(SimDrive& d);
void CmdSeek(SimDrive& d);
void CmdSetFeatures(SimDrive& d);
void ResetDone(SimDrive& d);
// rx_data.cpp
void OfferRxData(SimDrive& d);

// Addressing (address.cpp). The command's first sector from the task file: 48 bits for the
// EXT commands, through the current translation for CHS; false when the address cannot exist.
bool DecodeAddress(SimDrive& d, uint64_t& lba);
// Sectors a media command may reach: all of them for a 48-bit command; for a 28-bit one as
// many as words 60-61 count, at most 0FFFFFFFh (LBA 0FFFFFFFh is beyond 28-bit commands on
// a larger drive).
uint64_t AddressLimit(const SimDrive& d);
uint64_t Lba48Of(const TaskRegisters& r);       // both bytes of sector number and cylinders
void ReportAddress(SimDrive& d, uint64_t lba);  // into the address registers, as addressed
void ReportCount(SimDrive& d, uint32_t left);   // the sectors left, in both bytes for EXT
// The sector count: 0 means 256 for a 28-bit command and 65536 for a 48-bit one.
inline uint32_t SectorCount(const SimDrive& d) {
  if (!d.ext) return d.regs.count ? d.regs.count : 256u;
  const uint32_t n = d.regs.count | uint32_t{d.regs.count_hob} << 8;
  return n ? n : 65536u;
}
Geometry DefaultGeometry(const DriveDescription& desc, uint64_t user_sectors);
// The drive's whole size: its LBA capacity, or else its geometry.
uint64_t NativeSectors(const DriveDescription& desc);
Geometry TranslationFor(uint16_t heads, uint16_t sectors, uint64_t user_sectors);

// Timing (timing.cpp), all in microseconds.
inline constexpr uint64_t kCommandUs = 40;     // decoding and setting up any command
inline constexpr uint64_t kIdentifyUs = 1500;  // IDENTIFY from the drive's memory
uint64_t RevolutionUs(const DriveDescription& desc);
double SectorUs(const SimDrive& d, uint64_t lba);
uint64_t SeekUs(const SimDrive& d, uint64_t from_cylinder, uint64_t to_cylinder);
uint64_t PhysicalCylinder(const SimDrive& d, uint64_t lba);
// Spins up when stopped; returns the time, from event_us, the spindle needs first.
uint64_t SpinUpUs(SimDrive& d);
// When the heads are over `lba`, ready to read it: seek, rotation, read-ahead. Starts at
// event_us and moves the heads.
uint64_t PositionAt(SimDrive& d, uint64_t lba);
uint64_t JitterUs(SimDrive& d);
// Retries a failing sector costs: whole revolutions.
uint64_t ErrorRetryUs(const SimDrive& d, bool retries);

// Defects (defects.cpp). What happens to a command that touches [lba, lba + count).
struct MediaRun {
  uint32_t good = 0;    // sectors that read before the first failing one
  bool failed = false;  // sector lba + good fails with `error`
  uint8_t error = 0;
  uint64_t extra_us = 0;  // slow sectors, busy ranges and reallocated sectors on the way
};
MediaRun RunMedia(SimDrive& d, uint64_t lba, uint32_t count, bool reading);
// A write over [lba, lba + count): repairable failing sectors are reallocated. False when
// a reallocation could not be stored: the drive then keeps none of them.
bool WriteOverDefects(SimDrive& d, uint64_t lba, uint32_t count);
// The error bits a write of `lba` fails with: those of a failing sector that cannot be
// reallocated; 0 when the write succeeds.
uint8_t WriteError(const SimDrive& d, uint64_t lba);
uint32_t PendingSectors(const SimDrive& d);
// The error bits a read of `lba` would fail with now; 0 when it reads.
uint8_t SectorError(const SimDrive& d, uint64_t lba);
std::optional<uint64_t> FirstFailingSector(const SimDrive& d);

}  // namespace vorn::sim
