// SPDX-License-Identifier: GPL-2.0-or-later
#include "guest_read_probe.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/unique_fd.h"
#include "platform/ata_passthrough.h"

namespace vorn::guest {
namespace {

// Times 255-sector ATA reads sent through the SG_IO ioctl, alternating PIO data-in with DMA, and
// prints the mean of each and their ratio. RunReadProbe drives it: the timing comes first, and
// only if that succeeds and a second disk is named does ShowError compare the data of block 0 and
// print the registers each protocol returns for the given block. Every command goes through
// ReadOnce, which builds the registers and the CDB, issues the ioctl and interprets the reply.
// Results go to standard output; the caller gets only a bool.
constexpr uint32_t kBlock = 255;
constexpr uint8_t kDmaProtocol = 6;

struct ReadResult {
  bool sent = false;
  Completion done;
  uint64_t us = 0;
};

uint64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1'000'000 + uint64_t(t.tv_nsec) / 1000;
}

// One 255-sector read at `lba` with CK_COND, as the SG_IO shim builds it; `dma` sends
// READ DMA EXT in the DMA protocol instead of READ SECTORS EXT in PIO data-in.
ReadResult ReadOnce(int fd, bool dma, uint32_t lba, std::vector<uint8_t>& data) {
  // The 32-bit LBA is spread over four registers, low byte first: 0x01020304 gives sector 04,
  // cyl_low 03, cyl_high 02 and sector_hob 01. ShowError puts it together again in the same
  // layout. Device 0x40 selects LBA addressing.
  TaskRegisters tf{.count = uint8_t(kBlock),
                   .sector = uint8_t(lba),
                   .cyl_low = uint8_t(lba >> 8),
                   .cyl_high = uint8_t(lba >> 16),
                   .device = 0x40,
                   .command = dma ? uint8_t{0x25} : ata::kReadSectorsExt,
                   .sector_hob = uint8_t(lba >> 24)};
  std::array<uint8_t, 16> cdb =
      BuildPassThrough16(tf, {.protocol = AtaProtocol::PioIn, .sectors = kBlock}, true);
  // The protocol sits in bits 1 to 4 of CDB byte 1. The mask 0x1E clears the PIO value and 6 << 1
  // = 0x0C takes its place; the other bits stay as built.
  if (dma) cdb[1] = uint8_t((cdb[1] & ~0x1E) | kDmaProtocol << 1);
  SgioReply reply;
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  h.cmdp = cdb.data();
  h.cmd_len = cdb.size();
  h.dxfer_direction = SG_DXFER_FROM_DEV;
  h.dxferp = data.data();
  // The transfer length is the vector's size, so callers must pass exactly 255 * 512 = 130560
  // bytes to match the sector count in the command.
  h.dxfer_len = static_cast<unsigned>(data.size());
  h.sbp = reply.sense.data();
  h.mx_sb_len = reply.sense.size();
  h.timeout = 30000;
  ReadResult r;
  const uint64_t start = NowUs();
  // A failed ioctl returns with `sent` false and the registers at their defaults. A command that
  // the drive itself rejects still comes back with `sent` true, its error in `done`.
  if (ioctl(fd, SG_IO, &h) != 0) return r;
  r.us = NowUs() - start;
  r.sent = true;
  reply.scsi_status = h.status;
  reply.host_status = h.host_status;
  reply.driver_status = h.driver_status;
  reply.sense_length = h.sb_len_wr;
  r.done = InterpretReply(reply, tf);
  return r;
}

const char* Name(bool dma) {
  return dma ? "dma 25h" : "pio 24h";
}

// Alternating rounds, so that a guest whose speed drifts treats both alike.
bool Time(int fd, int commands) {
  std::vector<uint8_t> data(kBlock * 512);
  uint64_t total[2] = {0, 0};
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round)
    for (const bool dma : {false, true})
      for (int i = 0; i < commands / kRounds; ++i) {
        // `i` starts again at 0 for each protocol and round, so both read the same LBAs: 0, 255,
        // 510 and so on.
        const uint64_t start = NowUs();
        const ReadResult r = ReadOnce(fd, dma, uint32_t(i) * kBlock, data);
        // Bit 0 of the returned status register is ERR, so a drive error ends the timing as an
        // unsent command does.
        if (!r.sent || (r.done.regs.command & 0x01)) {
          std::printf("PROBE %s: failed at command %d\n", Name(dma), i);
          return false;
        }
        total[dma] += NowUs() - start;
      }
  // The division drops the remainder: 100 commands make 12 a round and 96 in all, and the means
  // must be taken over those 96.
  const int n = commands / kRounds * kRounds;
  std::printf(
      "PROBE time: %d commands of 255 sectors each way; pio 24h %.3f ms, dma 25h %.3f "
      "ms a command; pio/dma %.2f\n",
      n, double(total[0]) / n / 1000, double(total[1]) / n / 1000,
      double(total[0]) / double(total[1]));
  return true;
}

// Block 0 (the image's name in its first sector) by both protocols: the same bytes.
void CompareData(int fd) {
  // The two buffers start with different fills, so they cannot compare equal unless the reads
  // really wrote them.
  std::vector<uint8_t> pio(kBlock * 512, 0), dma(kBlock * 512, 0xFF);
  const bool read = ReadOnce(fd, false, 0, pio).sent && ReadOnce(fd, true, 0, dma).sent;
  const std::string head(reinterpret_cast<const char*>(pio.data()), 14);
  std::printf("PROBE data of block 0: %s, '%s'\n",
              read && pio == dma ? "pio and dma alike" : "pio and dma differ", head.c_str());
}

void ShowError(int fd, uint32_t block) {
  CompareData(fd);
  std::vector<uint8_t> data(kBlock * 512);
  for (const bool dma : {false, true}) {
    const ReadResult r = ReadOnce(fd, dma, block, data);
    const TaskRegisters& g = r.done.regs;
    const uint32_t lba = uint32_t(g.sector_hob) << 24 | uint32_t(g.cyl_high) << 16 |
                         uint32_t(g.cyl_low) << 8 | g.sector;
    // The line is printed even when nothing was sent; sent=0 or regs=0 then tells that the
    // register values mean nothing.
    std::printf("PROBE error %s from %u: sent=%d regs=%d status=%02X error=%02X lba=%u\n",
                Name(dma), block, r.sent, r.done.have_regs, g.command, g.features, lba);
  }
}

}  // namespace

bool RunReadProbe(const std::string& disk, int commands, const std::string& error_disk,
                  uint32_t error_block) {
  const UniqueFd fd(::open(disk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    std::printf("PROBE: cannot open %s: %s\n", disk.c_str(), std::strerror(errno));
    return false;
  }
  if (!Time(fd.get(), commands)) return false;
  if (error_disk.empty()) return true;
  const UniqueFd bad(::open(error_disk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!bad) return false;
  ShowError(bad.get(), error_block);
  return true;
}

}  // namespace vorn::guest
