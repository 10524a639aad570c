// SPDX-License-Identifier: GPL-2.0-or-later
// Sector commands as the sector tools issue them: the addressing mode, the last sector a
// range may reach, and the task file of one command in LBA or CHS form. The user always
// types logical sector numbers from 0; in CHS mode they are translated per command.
#pragma once

#include <cstdint>

namespace vorn {

struct DeviceContext;
struct DriveInfo;

// LBA when IDENTIFY word 49 bit 9 is set and the LBA capacity minus one is not zero.
bool UsesLbaMode(const DriveInfo& d);
// The last logical sector: the LBA capacity - 1, or cylinders x heads x sectors - 1 in CHS
// mode (-1 when the geometry is unknown). Beyond what 28 bits address only where words
// 100-103 give the drive more sectors.
int64_t LastSector(const DriveInfo& d, bool lba_mode);
// The rule under LastSector without its clamp: the sectors of the LBA capacity (words 100-103
// where larger) or of the geometry, minus one. Callers clamp it as their range needs.
int64_t LastSectorNumber(const DriveInfo& d, bool lba_mode);
// True when `count` sectors from `sector` go in the EXT form: the drive takes 48-bit commands
// and the range reaches LBA 0FFFFFFFh. A drive without them keeps its 28-bit commands.
bool UsesExtForm(const DriveInfo& d, int64_t sector, uint32_t count);

// True when the drive's geometry fits the CHS task file: device/head holds four bits of head
// (16 heads), the sector number register sectors 1-255, the cylinder registers 16 bits. A
// larger geometry (a dump may describe one) would address other sectors than the ones meant.
bool ChsAddressable(const DriveInfo& d);

// Writes the command-block registers for `count` sectors from logical `sector` and then the
// command register, and returns at once. LBA form: count, sector, cylinder low and high,
// device/head E0h + device bit + LBA 27:24, command. Where UsesExtForm, the EXT form instead:
// count, sector and cylinders each written twice (LBA 31:24, 39:32 and 47:40 first),
// device/head E0h + device bit, and the EXT opcode of `command`. CHS form: the same as LBA
// with device control 08h (heads above 7) or 00h just before device/head A0h + device bit +
// head. Callers keep `sector` inside the drive.
void IssueSectorCommand(DeviceContext& v, uint8_t count, int64_t sector, uint8_t command,
                        bool lba_mode);

}  // namespace vorn
