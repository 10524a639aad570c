// SPDX-License-Identifier: GPL-2.0-or-later
// The floor under the sector tools and the scan: their ATA commands, and nothing else, as fast
// as the bus takes them.
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "device/channels.h"
#include "device/unique_fd.h"
#include "guest_tools.h"

namespace vorn::guest {
namespace {

constexpr uint8_t kRead = 0x20, kWrite = 0x30, kVerify = 0x40;
constexpr unsigned kDriverSense = 0x08;  // the driver status of a reply carrying sense data
constexpr size_t kSectorBytes = 512;

uint64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000 + uint64_t(ts.tv_nsec) / 1000;
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// One ATA PASS-THROUGH (16) as the register shim sends it (CK_COND for the non-data verify),
// by the blocking ioctl: on the disk's block device, or on its sg node, where VORN's transport
// sends its reads, writes and verifies the same way.
bool PassThrough(int fd, uint8_t command, uint8_t count, uint32_t lba, uint8_t* data) {
  const bool in = command == kRead, none = command == kVerify;
  std::array<uint8_t, 16> cdb{0x85,
                              uint8_t(none ? 0x06
                                      : in ? 0x08
                                           : 0x0A),
                              uint8_t(none ? 0x20
                                      : in ? 0x0E
                                           : 0x06),
                              0,
                              0,
                              0,
                              count,
                              0,
                              uint8_t(lba),
                              0,
                              uint8_t(lba >> 8),
                              0,
                              uint8_t(lba >> 16),
                              uint8_t(0xE0 | ((lba >> 24) & 0x0F)),
                              command,
                              0};
  std::array<uint8_t, 32> sense{};
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  h.cmdp = cdb.data();
  h.cmd_len = cdb.size();
  h.dxfer_direction = none ? SG_DXFER_NONE : in ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
  h.dxferp = none ? nullptr : data;
  h.dxfer_len = none ? 0 : uint32_t{count} * kSectorBytes;
  h.sbp = sense.data();
  h.mx_sb_len = sense.size();
  h.timeout = 30000;
  if (ioctl(fd, SG_IO, &h) != 0) return false;
  // CK_COND: the registers come back as CHECK CONDITION, ATA's status in the descriptor.
  if (h.host_status != 0 || (h.driver_status & ~kDriverSense) != 0) return false;
  return h.status == 0 || (h.status == 2 && h.sb_len_wr >= 22 && (sense[21] & 0x01) == 0);
}

// Spins until BSY is clear and the drive shows `want` (DRQ, or nothing), bounded in time.
bool SpinStatus(uint16_t base, uint8_t want, uint64_t deadline_us) {
  for (uint32_t n = 0;; ++n) {
    const uint8_t s = inb(uint16_t(base + 7));
    if (!(s & 0x80)) return (s & 0x01) == 0 && (s & 0x08) == want;
    if ((n & 0xFFF) == 0 && NowUs() > deadline_us) return false;
  }
}

// The port sequence of one command: the task file in LBA form, then per sector the wait for
// DRQ and one string transfer of 256 words, then the wait for BSY to clear.
bool Ports(uint16_t base, uint8_t dev, uint8_t command, uint8_t count, uint32_t lba,
           uint16_t* words) {
  outb(count, uint16_t(base + 2));
  outb(uint8_t(lba), uint16_t(base + 3));
  outb(uint8_t(lba >> 8), uint16_t(base + 4));
  outb(uint8_t(lba >> 16), uint16_t(base + 5));
  outb(uint8_t(0xE0 | dev | ((lba >> 24) & 0x0F)), uint16_t(base + 6));
  outb(command, uint16_t(base + 7));
  const uint64_t deadline = NowUs() + 30'000'000;
  for (int i = 0; command != kVerify && i < count; ++i) {
    if (!SpinStatus(base, 0x08, deadline)) return false;
    if (command == kRead)
      insw(base, words + i * 256, 256);
    else
      outsw(base, words + i * 256, 256);
  }
  return SpinStatus(base, 0x00, deadline);
}

// FF writes its source's sectors: the floor sends the same data, read into memory before the
// clock starts.
bool LoadSource(const std::string& path, size_t sectors, Buffer& data) {
  data.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, sectors * kSectorBytes)));
  std::fill_n(data.get(), sectors * kSectorBytes, uint8_t{0});
  UniqueFd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) {
    std::perror(path.c_str());
    return false;
  }
  for (size_t got = 0; got < sectors * kSectorBytes;) {
    const ssize_t n = read(in.get(), data.get() + got, sectors * kSectorBytes - got);
    if (n <= 0) break;  // a short source is padded with zeros, as FF pads it
    got += size_t(n);
  }
  return true;
}

}  // namespace

bool TimeFloor(int number, SectorTool tool, int32_t first, int32_t last,
               const std::string& sgio_path, const std::string& source, double& seconds) {
  const uint8_t command = tool == SectorTool::Tof      ? kRead
                          : tool == SectorTool::Verify ? kVerify
                                                       : kWrite;
  const uint8_t per = SectorsPerCommand(tool);
  const size_t sectors = tool == SectorTool::Ff ? size_t(last - first + 1) : 256;
  Buffer buffer;
  if (tool == SectorTool::Ff) {
    if (!LoadSource(source, sectors, buffer)) return false;
  } else {
    buffer.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, sectors * kSectorBytes)));
    std::fill_n(buffer.get(), sectors * kSectorBytes, uint8_t{0});
  }
  UniqueFd fd;
  struct stat st {};
  if (!sgio_path.empty()) {
    fd.Reset(open(sgio_path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd || fstat(fd.get(), &st) != 0) {
      std::perror(sgio_path.c_str());
      return false;
    }
  }
  const auto& channel = kChannels[size_t(number - 1) / 2];
  const uint8_t dev = number % 2 == 0 ? 0x10 : 0x00;
  if (!fd) outb(0x02, channel.control);  // nIEN: nobody answers the interrupt
  const uint64_t start = NowUs();
  for (int64_t lba = first; lba <= last; lba += per) {
    const auto count = static_cast<uint8_t>(std::min<int64_t>(last - lba + 1, per));
    uint8_t* data =
        buffer.get() + (tool == SectorTool::Ff ? size_t(lba - first) * kSectorBytes : 0);
    const bool ok = fd ? PassThrough(fd.get(), command, count, uint32_t(lba), data)
                       : Ports(channel.base, dev, command, count, uint32_t(lba),
                               reinterpret_cast<uint16_t*>(data));
    if (!ok) {
      std::fprintf(stderr, "floor %s: the command at LBA %lld failed\n", SectorToolName(tool),
                   static_cast<long long>(lba));
      return false;
    }
  }
  seconds = static_cast<double>(NowUs() - start) * 1e-6;
  return true;
}

}  // namespace vorn::guest
