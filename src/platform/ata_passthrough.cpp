// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ata_passthrough.h"

namespace vorn {
namespace {

// The sectors a data command moves: count 0 is 256 for a 28-bit command, 65536 for a 48-bit
// one, whose count has a high-order byte.
uint32_t CountSectors(const TaskRegisters& tf) {
  if (!ata::IsExtCommand(tf.command)) return tf.count == 0 ? 256 : tf.count;
  const uint32_t n = tf.count | uint32_t{tf.count_hob} << 8;
  return n == 0 ? 65536 : n;
}

bool SingleSector(CommandShape shape) {
  return shape.protocol != AtaProtocol::NonData && shape.sectors == 1;
}

// Byte 1 and byte 2 of both CDB forms. Data commands count 512-byte blocks in COUNT.
uint8_t ProtocolByte(CommandShape shape) {
  return static_cast<uint8_t>(uint8_t(shape.protocol) << 1);
}

uint8_t TransferByte(CommandShape shape, bool ck_cond) {
  uint8_t b = ck_cond ? 0x20 : 0x00;
  if (shape.protocol == AtaProtocol::PioIn) b |= 0x0E;   // T_DIR in, BYT_BLOK, length in COUNT
  if (shape.protocol == AtaProtocol::PioOut) b |= 0x06;  // T_DIR out, BYT_BLOK, length in COUNT
  return b;
}

// COUNT as the drive must see it: single-sector commands get 1 whatever the register held,
// as bridges take the length from COUNT.
uint8_t CdbCount(const TaskRegisters& tf, CommandShape shape) {
  return SingleSector(shape) ? 1 : tf.count;
}

// The disk is alone on its link: libata forces the DEV bit anyway, and a bridge must not
// address a slave that is not there.
uint8_t CdbDevice(const TaskRegisters& tf) {
  return tf.device & uint8_t{0xEF};
}

bool PlausibleStatus(uint8_t status) {
  return status != 0 && (status & ata::kStatusBsy) == 0;
}

std::optional<DecodedRegisters> FromDescriptors(std::span<const uint8_t> s) {
  if (s.size() < 8) return std::nullopt;
  const size_t end = std::min<size_t>(s.size(), size_t{8} + s[7]);
  for (size_t i = 8; i + 1 < end; i += size_t{2} + s[i + 1]) {
    if (s[i] != 0x09 || s[i + 1] < 0x0C || i + 14 > end) continue;
    const auto d = s.subspan(i, 14);
    DecodedRegisters r;
    r.regs = {.features = d[3],
              .count = d[5],
              .sector = d[7],
              .cyl_low = d[9],
              .cyl_high = d[11],
              .device = d[12],
              .command = d[13],
              .count_hob = d[4],
              .sector_hob = d[6],
              .cyl_low_hob = d[8],
              .cyl_high_hob = d[10]};
    r.high_order = true;
    return r;
  }
  return std::nullopt;
}

std::optional<DecodedRegisters> FromFixed(std::span<const uint8_t> s) {
  const auto at = [&](size_t i) -> uint8_t { return i < s.size() ? s[i] : 0; };
  if ((s[0] & 0x80) && s.size() >= 12 && PlausibleStatus(s[4])) {
    DecodedRegisters r;
    r.regs = {s[3], s[6], s[9], s[10], s[11], s[5], s[4]};
    return r;
  }
  // Kernels before 6.11 put error, status, device, count at 8-11 and the LBA at 17-19,
  // partly beyond the 18 bytes they return.
  if (!(s[0] & 0x80) && s.size() >= 12 && PlausibleStatus(s[9])) {
    DecodedRegisters r;
    r.regs = {s[8], s[11], at(17), at(18), at(19), s[10], s[9]};
    r.lba_complete = s.size() >= 20;  // FIXME: under 18 bytes even LBA 7:0 is missing
    return r;
  }
  return std::nullopt;
}

uint64_t AddressOf(const TaskRegisters& r, bool ext) {
  const uint64_t low = r.sector | uint64_t{r.cyl_low} << 8 | uint64_t{r.cyl_high} << 16;
  if (!ext) return low | uint64_t{r.device & 0x0Fu} << 24;
  return low | uint64_t{r.sector_hob} << 24 | uint64_t{r.cyl_low_hob} << 32 |
         uint64_t{r.cyl_high_hob} << 40;
}

// The fixed layouts return only the low bits of the failing sector's address: LBA 7:0 in the
// old one, 23:0 in the correct one (no high-order bytes). A command moves at most 256 sectors
// from the address sent, so the failing sector is the first one at or after it with those
// low bits. In CHS form the cylinder sent is the best there is.
void RebuildAddress(TaskRegisters& regs, const TaskRegisters& sent, int known_bits, bool ext) {
  if ((sent.device & 0x40) == 0) {
    regs.cyl_low = sent.cyl_low;
    regs.cyl_high = sent.cyl_high;
    return;
  }
  const uint64_t mask = (uint64_t{1} << known_bits) - 1;
  const uint64_t start = AddressOf(sent, ext);
  const uint64_t lba = start + ((AddressOf(regs, false) - start) & mask);
  regs.sector = uint8_t(lba);
  regs.cyl_low = uint8_t(lba >> 8);
  regs.cyl_high = uint8_t(lba >> 16);
  if (!ext) {
    regs.device = uint8_t((regs.device & 0xF0) | ((lba >> 24) & 0x0F));
    return;
  }
  regs.sector_hob = uint8_t(lba >> 24);
  regs.cyl_low_hob = uint8_t(lba >> 32);
  regs.cyl_high_hob = uint8_t(lba >> 40);
}

Completion Synthesized(const TaskRegisters& sent, uint8_t status, uint8_t error) {
  Completion c;
  c.regs = sent;
  c.regs.command = status;
  c.regs.features = error;
  return c;
}

}  // namespace

CommandShape ShapeOf(const TaskRegisters& tf) {
  const uint32_t n = CountSectors(tf);
  using namespace ata;
  switch (tf.command) {
    case kIdentifyDevice:
    case kIdentifyPacketDevice:
    case kReadBuffer:
      return {AtaProtocol::PioIn, 1};
    case kReadSectors:
    case kReadSectorsNoRetry:
    case kReadSectorsExt:
    case kReadLogExt:
      return {AtaProtocol::PioIn, n};
    case kWriteSectors:
    case kWriteSectorsNoRetry:
    case kWriteVerify:
    case kWriteSectorsExt:
      return {AtaProtocol::PioOut, n};
    case kWriteBuffer:
    case kSecuritySetPassword:
    case kSecurityUnlock:
    case kSecurityEraseUnit:
    case kSecurityDisablePassword:
      return {AtaProtocol::PioOut, 1};
    case kSmart:
      if (tf.features == kSmartReadData || tf.features == kSmartReadThresholds)
        return {AtaProtocol::PioIn, 1};
      if (tf.features == kSmartReadLog) return {AtaProtocol::PioIn, n};
      if (tf.features == kSmartWriteLog) return {AtaProtocol::PioOut, n};
      return {};
    default:
      // FIXME: READ/WRITE MULTIPLE (C4h/C5h) would need MULTIPLE_COUNT; VORN never issues
      // them, so they go out as non-data and the drive or libata refuses them.
      return {};
  }
}

std::array<uint8_t, 16> BuildPassThrough16(const TaskRegisters& tf, CommandShape shape,
                                           bool ck_cond) {
  std::array<uint8_t, 16> c{};
  const bool ext = ata::IsExtCommand(tf.command);
  c[0] = 0x85;
  c[1] = static_cast<uint8_t>(ProtocolByte(shape) | (ext ? 0x01 : 0x00));  // EXTEND
  c[2] = TransferByte(shape, ck_cond);
  c[4] = tf.features;
  c[6] = CdbCount(tf, shape);
  c[8] = tf.sector;
  c[10] = tf.cyl_low;
  c[12] = tf.cyl_high;
  c[13] = CdbDevice(tf);
  c[14] = tf.command;
  if (ext) {  // the high-order byte of each register before its low byte
    c[3] = tf.features_hob;
    c[5] = SingleSector(shape) ? 0 : tf.count_hob;
    c[7] = tf.sector_hob;
    c[9] = tf.cyl_low_hob;
    c[11] = tf.cyl_high_hob;
  }
  return c;
}

std::array<uint8_t, 12> BuildPassThrough12(const TaskRegisters& tf, CommandShape shape,
                                           bool ck_cond) {
  std::array<uint8_t, 12> c{};
  c[0] = 0xA1;
  c[1] = ProtocolByte(shape);
  c[2] = TransferByte(shape, ck_cond);
  c[3] = tf.features;
  c[4] = CdbCount(tf, shape);
  c[5] = tf.sector;
  c[6] = tf.cyl_low;
  c[7] = tf.cyl_high;
  c[8] = CdbDevice(tf);
  c[9] = tf.command;
  return c;
}

std::optional<DecodedRegisters> DecodeAtaRegisters(std::span<const uint8_t> sense) {
  if (sense.empty()) return std::nullopt;
  const uint8_t code = sense[0] & 0x7F;
  if (code == 0x72 || code == 0x73) return FromDescriptors(sense);
  if (code == 0x70 || code == 0x71) return FromFixed(sense);
  return std::nullopt;
}

std::optional<SenseCode> DecodeSenseCode(std::span<const uint8_t> sense) {
  if (sense.empty()) return std::nullopt;
  const uint8_t code = sense[0] & 0x7F;
  if ((code == 0x72 || code == 0x73) && sense.size() >= 4)
    return SenseCode{uint8_t(sense[1] & 0x0F), sense[2], sense[3]};
  if ((code == 0x70 || code == 0x71) && sense.size() >= 14)
    return SenseCode{uint8_t(sense[2] & 0x0F), sense[12], sense[13]};
  return std::nullopt;
}

Completion InterpretReply(const SgioReply& reply, const TaskRegisters& sent) {
  constexpr uint8_t kGood = 0x00, kCheckCondition = 0x02;
  constexpr uint16_t kDriverSense = 0x08;
  Completion failed;
  failed.outcome = PassThroughOutcome::TransportFailed;
  if (reply.error != 0 || reply.host_status != 0) return failed;
  const uint16_t driver = reply.driver_status & 0x0F;
  if (driver != 0 && driver != kDriverSense) return failed;
  if (reply.scsi_status != kGood && reply.scsi_status != kCheckCondition) return failed;

  if (const auto decoded = DecodeAtaRegisters(reply.Sense())) {
    const bool ext = ata::IsExtCommand(sent.command);
    Completion c;
    c.regs = decoded->regs;
    c.have_regs = true;
    if (!decoded->lba_complete)
      RebuildAddress(c.regs, sent, 8, ext);
    else if (ext && !decoded->high_order)
      RebuildAddress(c.regs, sent, 24, true);
    // A native maximum has no relation to the address sent: without its high-order bytes it
    // is not known.
    if (ext && !decoded->high_order && sent.command == ata::kReadNativeMaxAddressExt)
      c.have_regs = false;
    return c;
  }
  if (reply.scsi_status == kGood) return Synthesized(sent, ata::kStatusDrdy | ata::kStatusDsc, 0);

  const auto code = DecodeSenseCode(reply.Sense());
  constexpr uint8_t kMediumError = 0x03, kIllegalRequest = 0x05;
  if (code && code->key == kIllegalRequest && (code->asc == 0x24 || code->asc == 0x20)) {
    Completion c;
    c.outcome = PassThroughOutcome::Refused;
    return c;
  }
  // A bridge that reports errors without the ATA registers: the sense key is all there is.
  const uint8_t error = code && code->key == kMediumError ? ata::kErrorUnc : ata::kErrorAbrt;
  return Synthesized(sent, ata::kStatusDrdy | ata::kStatusErr, error);
}

}  // namespace vorn
