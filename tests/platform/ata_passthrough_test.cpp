// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ata_passthrough.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

// The tests follow an ATA command through the pass-through functions, with every reply built by
// hand and no device opened. ShapeOf turns the task registers into a protocol and a sector count,
// and BuildPassThrough16 and BuildPassThrough12 take that shape together with the registers to
// fill a SCSI command block. On the way back, DecodeAtaRegisters looks for the drive's registers
// in the sense bytes. InterpretReply judges the whole reply, and it needs the registers that were
// sent to fill in what the sense lacks.
TEST(PassThroughShape, ProtocolAndSectorsFollowTheOpcode) {
  struct Case {
    uint8_t command, features, count;
    AtaProtocol protocol;
    uint16_t sectors;
  };
  const Case cases[] = {
      {0xEC, 0, 0x37, AtaProtocol::PioIn, 1},    // IDENTIFY: one sector whatever COUNT held
      {0x20, 0, 4, AtaProtocol::PioIn, 4},       // READ SECTORS
      {0x20, 0, 0, AtaProtocol::PioIn, 256},     // COUNT 0 is 256
      {0x30, 0, 1, AtaProtocol::PioOut, 1},      // WRITE SECTORS
      {0xF1, 0, 0, AtaProtocol::PioOut, 1},      // SECURITY SET PASSWORD
      {0xB0, 0xD0, 1, AtaProtocol::PioIn, 1},    // SMART READ DATA
      {0xB0, 0xDA, 0, AtaProtocol::NonData, 0},  // SMART RETURN STATUS
      {0x40, 0, 255, AtaProtocol::NonData, 0},   // READ VERIFY
      {0xF8, 0, 0, AtaProtocol::NonData, 0},     // READ NATIVE MAX
      {0x91, 0, 63, AtaProtocol::NonData, 0},    // INITIALIZE DEVICE PARAMETERS
  };
  // Only these three registers vary. The opcode settles most rows, FEATURES splits B0h into a data
  // read (D0h) and a command without data (DAh), and COUNT gives the length just for the
  // multi-sector transfers.
  for (const auto& c : cases) {
    TaskRegisters tf;
    tf.command = c.command;
    tf.features = c.features;
    tf.count = c.count;
    const auto shape = ShapeOf(tf);
    // The cast to int prints the opcode as a number, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(shape.protocol, c.protocol) << std::hex << int(c.command);
    EXPECT_EQ(shape.sectors, c.sectors) << std::hex << int(c.command);
  }
}

TEST(PassThroughShape, ExtCommandsCountSixteenBits) {
  const struct {
    uint8_t command, count, count_hob;
    AtaProtocol protocol;
    // Wider than the field in the 28-bit table, because 65536 does not fit in 16 bits.
    uint32_t sectors;
  } cases[] = {
      {0x24, 0, 0, AtaProtocol::PioIn, 65536},  // both bytes 0: 65536
      {0x24, 0x00, 0x01, AtaProtocol::PioIn, 256}, {0x34, 1, 0, AtaProtocol::PioOut, 1},
      {0x42, 0, 1, AtaProtocol::NonData, 0},       {0x27, 0, 0, AtaProtocol::NonData, 0},
      {0x37, 1, 0, AtaProtocol::NonData, 0},       {0x2F, 1, 0, AtaProtocol::PioIn, 1},
      {0x2F, 0, 1, AtaProtocol::PioIn, 256},
  };
  // COUNT_HOB is the upper byte of the count: 00h with HOB 01h gives 0100h, 256 sectors. Commands
  // without data report 0 sectors whatever the two count bytes hold, as 42h does here.
  for (const auto& c : cases) {
    const TaskRegisters tf{.count = c.count, .command = c.command, .count_hob = c.count_hob};
    const auto shape = ShapeOf(tf);
    EXPECT_EQ(shape.protocol, c.protocol) << std::hex << int(c.command);
    EXPECT_EQ(shape.sectors, c.sectors) << std::hex << int(c.command);
  }
}

// EXTEND set, each high-order byte before its low byte; single-sector data commands still
// count 1.
TEST(PassThroughCdb, SixteenCarriesTheHighOrderBytesOfAnExtCommand) {
  const TaskRegisters verify{.features = 0x00,
                             .count = 0x00,
                             .sector = 0x54,
                             .cyl_low = 0x76,
                             .cyl_high = 0x98,
                             .device = 0x50,
                             .command = 0x42,
                             .features_hob = 0x00,
                             .count_hob = 0x01,
                             .sector_hob = 0xBA,
                             .cyl_low_hob = 0xDC,
                             .cyl_high_hob = 0x7E};  // 256 sectors from 7EDCBA987654h
  // Byte 1 is the protocol shifted left by one with EXTEND in bit 0: non-data is 3, so 3 * 2 + 1 =
  // 07h. Byte 2 holds only CK_COND (20h), which the last argument asks for. From byte 3 on, the
  // registers go in pairs, so the count 0100h is 01h, 00h and the address starts BAh, 54h. The
  // device byte 50h arrives as 40h, without bit 4.
  const std::array<uint8_t, 16> want{0x85, 0x07, 0x20, 0,    0,    0x01, 0x00, 0xBA,
                                     0x54, 0xDC, 0x76, 0x7E, 0x98, 0x40, 0x42, 0};
  EXPECT_EQ(BuildPassThrough16(verify, ShapeOf(verify), true), want);
  const TaskRegisters read{
      .count = 1, .sector = 0x00, .device = 0xE0, .command = 0x24, .sector_hob = 0x10};
  // With SECTOR_HOB at 10h the address is 10000000h, the first one that 28 bits cannot hold, so
  // losing the high-order byte would read sector 0 instead.
  const auto cdb = BuildPassThrough16(read, ShapeOf(read), false);
  EXPECT_EQ(cdb[1], 0x09);  // PIO in, EXTEND
  EXPECT_EQ(cdb[5], 0x00);
  EXPECT_EQ(cdb[6], 0x01);
  EXPECT_EQ(cdb[7], 0x10);
  // READ LOG EXT: the log address in LBA 7:0, the page in LBA 15:8 and 47:40.
  const TaskRegisters log{
      .count = 1, .sector = 0x03, .cyl_low = 0x02, .command = 0x2F, .cyl_high_hob = 0x01};
  // Byte 2 is 0Eh for data coming in: 08h for the direction, 04h for lengths in blocks and 02h for
  // a length taken from the count field. CK_COND is off here.
  const std::array<uint8_t, 16> want_log{0x85, 0x09, 0x0E, 0,    0, 0, 0x01, 0,
                                         0x03, 0,    0x02, 0x01, 0, 0, 0x2F, 0};
  EXPECT_EQ(BuildPassThrough16(log, ShapeOf(log), false), want_log);
  // A 28-bit command leaves EXTEND and the high-order bytes clear.
  const TaskRegisters old{.count = 1, .device = 0xE0, .command = 0x20, .sector_hob = 0x10};
  EXPECT_EQ(BuildPassThrough16(old, ShapeOf(old), false)[1], 0x08);
  // SECTOR_HOB was set to 10h above, so this zero proves that the builder drops a stale high-order
  // byte and did not merely copy an empty one.
  EXPECT_EQ(BuildPassThrough16(old, ShapeOf(old), false)[7], 0x00);
}

TEST(PassThroughCdb, SixteenCarriesA28BitTaskFileWithoutTheDeviceBit) {
  // The positional order is features, count, sector, cylinder low, cylinder high, device, command;
  // the high-order bytes come after these and are left out.
  const TaskRegisters tf{0x11, 0xFF, 0x33, 0x44, 0x55, 0x5A, 0x40};  // slave, LBA 0A554433h
  const auto cdb = BuildPassThrough16(tf, ShapeOf(tf), true);
  // Device 5Ah becomes 4Ah in byte 13: bit 4, the slave select, is cleared, while the LBA bit 40h
  // and the low nibble Ah, address bits 27 to 24, must survive. Byte 1 is 3 * 2 = 06h with EXTEND
  // clear.
  const std::array<uint8_t, 16> want{0x85, 0x06, 0x20, 0, 0x11, 0,    0xFF, 0,
                                     0x33, 0,    0x44, 0, 0x55, 0x4A, 0x40, 0};
  EXPECT_EQ(cdb, want);
}

TEST(PassThroughCdb, TwelveCarriesTheSameForADataInCommand) {
  const TaskRegisters tf{0, 0x37, 0, 0, 0, 0xA0, 0xEC};
  const auto cdb = BuildPassThrough12(tf, ShapeOf(tf), false);
  // The short form has one byte for each register and no room for high-order bytes. Byte 4 is 1
  // although COUNT held 37h, because the length comes from the shape and IDENTIFY moves one
  // sector.
  const std::array<uint8_t, 12> want{0xA1, 0x08, 0x0E, 0, 0x01, 0, 0, 0, 0xA0, 0xEC, 0, 0};
  EXPECT_EQ(cdb, want);
  const TaskRegisters write{0, 2, 0, 0, 0, 0xE0, 0x30};
  const auto out = BuildPassThrough16(write, ShapeOf(write), false);
  // PIO out is protocol 5, so byte 1 is 5 * 2 = 0Ah, and byte 2 loses the direction bit 08h that a
  // read carries, leaving 06h.
  EXPECT_EQ(out[1], 0x0A);
  EXPECT_EQ(out[2], 0x06);
  EXPECT_EQ(out[6], 2);
}

// READ NATIVE MAX with CK_COND on a 131072-sector disk, as libata returns it.
std::vector<uint8_t> DescriptorSense(uint8_t status, uint8_t error, uint8_t low, uint8_t mid,
                                     uint8_t high, uint8_t device) {
  // Eight header bytes come first, and the 14 in the last of them counts what follows: the
  // descriptor's code 09h, its length 0Ch and 12 bytes of registers. Each count or address
  // register has its high-order byte just before it, zero here, so the low address byte is at
  // index 15 and the status at 21.
  std::vector<uint8_t> s{0x72,  0x01, 0x00, 0x1D, 0,   0,    0,   14,   0x09, 0x0C,   0x00,
                         error, 0x00, 0x00, 0x00, low, 0x00, mid, 0x00, high, device, status};
  return s;
}

TEST(PassThroughSense, RegistersFromEachLayout) {
  struct Case {
    const char* name;
    std::vector<uint8_t> sense;
    TaskRegisters want;  // features = error, command = status
    // False when the sense brought back just the low byte of the address, so the other address
    // bytes in the result are not the drive's.
    bool lba_complete;
  };
  // The additional length 26 covers a 12-byte information descriptor and the 14-byte ATA one. The
  // decoder has to step over the first by its own length, 0Ah plus 2, to reach 09h at index 20.
  std::vector<uint8_t> after_drive_descriptor{0x72, 0x03, 0x11, 0x04, 0, 0, 0, 26,
                                              // an information descriptor first
                                              0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34,
                                              0x09, 0x0C, 0x00, 0x40, 0x00, 0x02, 0x00, 0x07, 0x00,
                                              0x06, 0x00, 0x05, 0x44, 0x51};
  std::vector<uint8_t> fixed_correct(18, 0);
  // F0h is the fixed format with the VALID bit set, so bytes 3 to 6, the information field, are in
  // use.
  fixed_correct[0] = 0xF0;
  fixed_correct[2] = 0x03;
  fixed_correct[3] = 0x40;  // error
  fixed_correct[4] = 0x51;  // status
  fixed_correct[5] = 0xE0;  // device
  fixed_correct[6] = 0x02;  // count
  fixed_correct[7] = 10;
  fixed_correct[9] = 0x07;
  fixed_correct[10] = 0x06;
  fixed_correct[11] = 0x05;
  fixed_correct[12] = 0x11;
  fixed_correct[13] = 0x04;
  std::vector<uint8_t> fixed_old(18, 0);  // kernels before 6.11
  // Fixed format with VALID clear: the registers start at byte 8 here, where the other layout has
  // its command-specific field.
  fixed_old[0] = 0x70;
  fixed_old[2] = 0x05;
  fixed_old[7] = 10;
  fixed_old[8] = 0x04;   // error
  fixed_old[9] = 0x51;   // status
  fixed_old[10] = 0x40;  // device
  fixed_old[11] = 0x00;  // count
  fixed_old[12] = 0x21;
  fixed_old[13] = 0x04;
  fixed_old[17] = 0x99;  // LBA 7:0; the rest lies beyond the 18 bytes
  const Case cases[] = {
      {"descriptor",
       DescriptorSense(0x50, 0, 0xFF, 0xFF, 0x01, 0x40),
       {0x00, 0x00, 0xFF, 0xFF, 0x01, 0x40, 0x50},
       true},
      {"descriptor after the drive's own",
       after_drive_descriptor,
       {0x40, 0x02, 0x07, 0x06, 0x05, 0x44, 0x51},
       true},
      {"fixed, correct offsets", fixed_correct, {0x40, 0x02, 0x07, 0x06, 0x05, 0xE0, 0x51}, true},
      {"fixed, old offsets", fixed_old, {0x04, 0x00, 0x99, 0x00, 0x00, 0x40, 0x51}, false},
  };
  for (const auto& c : cases) {
    const auto got = DecodeAtaRegisters(c.sense);
    // An assertion, since the lines below dereference the result.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->regs, c.want) << c.name;
    EXPECT_EQ(got->lba_complete, c.lba_complete) << c.name;
  }
}

TEST(PassThroughSense, NoRegistersWithoutTheStatusReturn) {
  // The additional length is 0, so there is no descriptor to search.
  const std::vector<uint8_t> descriptor_without_09{0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0};
  std::vector<uint8_t> truncated = DescriptorSense(0x50, 0, 1, 2, 3, 0x40);
  // The cut takes the last 4 of 22 bytes, the device and the status among them, while both length
  // fields still promise the full size. The decoder has to check against the bytes it really has.
  truncated.resize(18);
  std::vector<uint8_t> plain_fixed(18, 0);  // a bridge's own sense: nothing in the fields
  plain_fixed[0] = 0x70;
  plain_fixed[2] = 0x03;
  plain_fixed[7] = 10;
  plain_fixed[12] = 0x11;
  for (const auto& s : {descriptor_without_09, truncated, plain_fixed, std::vector<uint8_t>{}})
    EXPECT_FALSE(DecodeAtaRegisters(s));
}

// Builds the reply of a finished SG_IO call. Sense bytes come with driver status 08h, which says
// that sense is present and must not count as a failure. Status 2 is CHECK CONDITION, which also
// carries the registers of a command that succeeded with CK_COND.
SgioReply Reply(uint8_t status, const std::vector<uint8_t>& sense = {}) {
  SgioReply r;
  r.scsi_status = status;
  r.driver_status = sense.empty() ? 0 : 0x08;
  std::copy(sense.begin(), sense.end(), r.sense.begin());
  r.sense_length = uint8_t(sense.size());
  return r;
}

TEST(PassThroughReply, JudgedByTheDriveStatusWhereItCameBack) {
  const TaskRegisters sent{0, 0xFF, 0x10, 0x20, 0x30, 0x41, 0x40};
  // An error with the registers: the drive's bytes stand.
  auto c = InterpretReply(Reply(2, DescriptorSense(0x51, 0x40, 0x15, 0x20, 0x30, 0x41)), sent);
  // Done means that the drive answered, not that the command worked: status 51h has the ERR bit
  // set.
  EXPECT_EQ(c.outcome, PassThroughOutcome::Done);
  EXPECT_TRUE(c.have_regs);
  EXPECT_EQ(c.regs.command, 0x51);
  EXPECT_EQ(c.regs.features, 0x40);
  EXPECT_EQ(c.regs.sector, 0x15);
  // Success without sense: DRDY and DSC, the written registers kept.
  c = InterpretReply(Reply(0), sent);
  EXPECT_FALSE(c.have_regs);
  EXPECT_EQ(c.regs.command, 0x50);
  EXPECT_EQ(c.regs.sector, 0x10);
  // A medium error with no registers (a bridge): UNC.
  std::vector<uint8_t> medium(18, 0);
  medium[0] = 0x70, medium[2] = 0x03, medium[7] = 10, medium[12] = 0x11;
  c = InterpretReply(Reply(2, medium), sent);
  // These sense bytes hold no ATA registers, so the status is made from the sense key 03h: DRDY
  // (40h) plus ERR (01h).
  EXPECT_EQ(c.regs.command, 0x41);
  EXPECT_EQ(c.regs.features, ata::kErrorUnc);
}

TEST(PassThroughReply, OldFixedLayoutRebuildsTheFailingAddressFromItsLowByte) {
  // A verify from LBA 0012FFF0h failed at LBA 00130005h: only 05h came back.
  const TaskRegisters sent{0, 0xFF, 0xF0, 0xFF, 0x12, 0x40, 0x40};
  std::vector<uint8_t> s(18, 0);
  s[0] = 0x70, s[2] = 0x03, s[7] = 10, s[8] = 0x40, s[9] = 0x51, s[10] = 0x40, s[17] = 0x05;
  // The low byte 05h is below the F0h that was sent, so the failure lies past the next 256-sector
  // boundary: 12FF00h + 100h + 05h = 130005h. A 28-bit command covers at most 256 sectors, so one
  // address at most fits a given low byte.
  const auto c = InterpretReply(Reply(2, s), sent);
  EXPECT_EQ(c.regs.sector, 0x05);
  EXPECT_EQ(c.regs.cyl_low, 0x00);
  EXPECT_EQ(c.regs.cyl_high, 0x13);
}

TEST(PassThroughReply, ExtCommandReadsItsHighOrderBytesOrRebuildsThem) {
  // READ NATIVE MAX EXT of a 300,000,000-sector disk: 11E1A2FFh in the descriptor.
  std::vector<uint8_t> d = DescriptorSense(0x50, 0, 0xFF, 0xA2, 0xE1, 0x40);
  d[14] = 0x11;  // LBA 31:24, before LBA 7:0
  const TaskRegisters native{.device = 0x40, .command = 0x27};
  auto c = InterpretReply(Reply(2, d), native);
  EXPECT_TRUE(c.have_regs);
  // The EXTEND flag in d[10] is still 0, so the high-order byte has to be taken even when the
  // descriptor does not announce it.
  EXPECT_EQ(c.regs.sector_hob, 0x11);
  EXPECT_EQ(c.regs.sector, 0xFF);
  // In the fixed layout the high-order bytes are missing: a native maximum is then unknown,
  // and a failing sector is found from the address sent (a verify of 256 sectors from
  // 0FFFFFF5h failing at 10000010h: 000010h came back).
  std::vector<uint8_t> f(18, 0);
  f[0] = 0xF0, f[2] = 0x03, f[3] = 0x40, f[4] = 0x51, f[5] = 0x40, f[7] = 10;
  f[9] = 0x10, f[10] = 0x00, f[11] = 0x00;
  EXPECT_FALSE(InterpretReply(Reply(2, f), native).have_regs);
  const TaskRegisters verify{.count = 0,
                             .sector = 0xF5,
                             .cyl_low = 0xFF,
                             .cyl_high = 0xFF,
                             .device = 0x40,
                             .command = 0x42,
                             .count_hob = 1,
                             .sector_hob = 0x0F};
  c = InterpretReply(Reply(2, f), verify);
  EXPECT_TRUE(c.have_regs);
  EXPECT_EQ(c.regs.sector, 0x10);
  EXPECT_EQ(c.regs.cyl_low, 0x00);
  EXPECT_EQ(c.regs.cyl_high, 0x00);
  // The 000010h that came back is below the FFFFF5h sent, so the address has crossed a 24-bit
  // boundary and 0Fh steps up to 10h. An EXT command covers at most 65536 sectors, fewer than
  // 2^24, which leaves one address that fits.
  EXPECT_EQ(c.regs.sector_hob, 0x10);
  EXPECT_EQ(c.regs.cyl_low_hob, 0x00);
}

TEST(PassThroughReply, RefusalsAndTransportFailures) {
  const TaskRegisters sent{};
  // Illegal request (05h) with code 24h, an invalid field in the command block, and no ATA
  // descriptor: the command was turned down before the drive gave a status.
  const std::vector<uint8_t> invalid_field{0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0};
  EXPECT_EQ(InterpretReply(Reply(2, invalid_field), sent).outcome, PassThroughOutcome::Refused);
  // Each reply below starts as a success and has one field spoiled, so that field alone must be
  // enough to fail it. Host status 03h is a timeout.
  SgioReply timeout = Reply(0);
  timeout.host_status = 0x03;
  EXPECT_EQ(InterpretReply(timeout, sent).outcome, PassThroughOutcome::TransportFailed);
  SgioReply eio = Reply(0);
  eio.error = 5;
  EXPECT_EQ(InterpretReply(eio, sent).outcome, PassThroughOutcome::TransportFailed);
  SgioReply driver_timeout = Reply(0);
  driver_timeout.driver_status = 0x06;
  EXPECT_EQ(InterpretReply(driver_timeout, sent).outcome, PassThroughOutcome::TransportFailed);
  // SCSI status 18h, a reservation conflict, is neither good nor CHECK CONDITION, so it says
  // nothing about the drive's registers.
  EXPECT_EQ(InterpretReply(Reply(0x18), sent).outcome, PassThroughOutcome::TransportFailed);
}

}  // namespace
}  // namespace vorn
