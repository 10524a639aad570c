// SPDX-License-Identifier: GPL-2.0-or-later
// ATA PASS-THROUGH (16) and (12): building the CDB for a task file (a 48-bit one goes only in
// (16), with the EXTEND bit), reading the registers back from the sense data, and judging what
// an SG_IO call returned. Pure functions, no I/O: the SG_IO shim and its tests share them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "device/ata.h"

namespace vorn {

// The command block as the host sees it: written values going out, read values coming back.
struct TaskRegisters {
  uint8_t features = 0;  // error when read
  uint8_t count = 0;
  uint8_t sector = 0;  // LBA 7:0
  uint8_t cyl_low = 0;
  uint8_t cyl_high = 0;
  uint8_t device = 0;
  uint8_t command = 0;  // status when read
  // The high-order bytes of a 48-bit command: features 15:8, count 15:8, LBA 31:24, 39:32
  // and 47:40.
  uint8_t features_hob = 0, count_hob = 0, sector_hob = 0, cyl_low_hob = 0, cyl_high_hob = 0;
  friend bool operator==(const TaskRegisters&, const TaskRegisters&) = default;
};

enum class AtaProtocol : uint8_t { NonData = 3, PioIn = 4, PioOut = 5 };

struct CommandShape {
  AtaProtocol protocol = AtaProtocol::NonData;
  uint32_t sectors = 0;  // data sectors moved (0 for non-data); up to 65536 for EXT
};

// What the opcode (and for SMART the feature) moves, as the drive will expect it.
CommandShape ShapeOf(const TaskRegisters& tf);

enum class CdbForm : uint8_t { Sixteen, Twelve };

// ck_cond asks for the registers after a success too. A 48-bit command (ata::IsExtCommand)
// takes (16), with EXTEND set and the high-order bytes beside the low ones; (12) cannot
// carry it.
std::array<uint8_t, 16> BuildPassThrough16(const TaskRegisters& tf, CommandShape shape,
                                           bool ck_cond);
std::array<uint8_t, 12> BuildPassThrough12(const TaskRegisters& tf, CommandShape shape,
                                           bool ck_cond);

// Registers from the ATA Status Return descriptor (72h sense) or the fixed-format (70h) sense,
// in the correct layout (VALID set: bytes 3-6 and 9-11) or in the layout that kernels before
// 6.11 wrote (bytes 8-11 and 16-19). In that older layout LBA bits beyond what the kernel
// returned are unknown and read as 0, and lba_complete is false. Only the descriptor carries
// the high-order bytes of a 48-bit command (high_order).
struct DecodedRegisters {
  TaskRegisters regs;
  bool lba_complete = true;
  bool high_order = false;
};
std::optional<DecodedRegisters> DecodeAtaRegisters(std::span<const uint8_t> sense);

struct SenseCode {
  uint8_t key = 0, asc = 0, ascq = 0;
};
std::optional<SenseCode> DecodeSenseCode(std::span<const uint8_t> sense);

// What one SG_IO call returned, as the transport reports it.
struct SgioReply {
  int error = 0;  // errno of the ioctl; 0 when the call ran
  uint8_t scsi_status = 0;
  uint16_t host_status = 0;
  uint16_t driver_status = 0;
  std::array<uint8_t, 64> sense{};
  uint8_t sense_length = 0;
  std::span<const uint8_t> Sense() const { return {sense.data(), sense_length}; }
};

enum class PassThroughOutcome : uint8_t {
  Done,             // the drive ran the command; registers or a status stand in `regs`
  Refused,          // the CDB form was refused (invalid field or opcode)
  TransportFailed,  // ioctl error, host or driver failure, time-out: the drive did not answer
};

struct Completion {
  PassThroughOutcome outcome = PassThroughOutcome::Done;
  TaskRegisters regs;      // status in `command`, error in `features`
  bool have_regs = false;  // the registers came from the drive, not made up here
};

// Judges a reply by the drive's own status and error bytes where they came back; `sent` fills
// what the drive did not return.
Completion InterpretReply(const SgioReply& reply, const TaskRegisters& sent);

}  // namespace vorn
