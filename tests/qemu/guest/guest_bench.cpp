// SPDX-License-Identifier: GPL-2.0-or-later
#include "guest_bench.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/io.h>
#include <sys/ioctl.h>

#include <array>
#include <cstdio>

#include "device/unique_fd.h"
#include "guest_drive.h"

namespace vorn::guest {
namespace {

// Times one verify command, repeated at advancing LBAs, in three ways: through the bus with a 500
// us poll, through the bus while spinning, and by a direct loop that serves as the limit. RunBench
// wraps each way in a lambda that takes an LBA and returns success, Measure turns it into a rate,
// and Print sets each bus rate against the limit. The three must keep sending the same command and
// sector count, or the ratio compares nothing.
constexpr uint8_t kVerifySectors = 255;
constexpr uint32_t kSpan = 100'000;  // LBAs walked through, well inside every test disk

struct Rate {
  double commands_per_s = 0;
};

// The clock is read after each command, so a round overruns by at most one command. A failed
// command ends the round and is not counted.
template <class Once>
Rate Measure(Clock& clock, double seconds, Once once) {
  const uint64_t start = clock.NowUs(), end = start + uint64_t(seconds * 1e6);
  uint64_t n = 0, now = start;
  // Stepping by 255 modulo 100,000, the walk goes from 99,960 to 215 rather than 0, so the next
  // lap covers differently aligned ranges.
  for (uint32_t lba = 0; now < end; lba = (lba + kVerifySectors) % kSpan, ++n) {
    if (!once(lba)) break;
    now = clock.NowUs();
  }
  return {double(n) * 1e6 / double(now - start)};
}

// The limit for SG_IO: the same pass-through CDB in a loop, the blocking ioctl, no shim.
bool PassThroughOnce(int fd, uint32_t lba) {
  // The LBA goes low byte first into bytes 8, 10 and 12: 99,960 is 18678h and gives 78h, 86h, 01h.
  std::array<uint8_t, 16> cdb{0x85,
                              0x06,
                              0x20,
                              0,
                              0,
                              0,
                              kVerifySectors,
                              0,
                              uint8_t(lba),
                              0,
                              uint8_t(lba >> 8),
                              0,
                              uint8_t(lba >> 16),
                              uint8_t(0x40 | ((lba >> 24) & 0x0F)),
                              0x40,
                              0};
  std::array<uint8_t, 32> sense{};
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  h.cmdp = cdb.data();
  h.cmd_len = cdb.size();
  h.dxfer_direction = SG_DXFER_NONE;
  h.sbp = sense.data();
  h.mx_sb_len = sense.size();
  h.timeout = 30000;
  // The SCSI status is not tested, because CK_COND in the third CDB byte makes even a good command
  // come back as CHECK CONDITION.
  return ioctl(fd, SG_IO, &h) == 0 && h.host_status == 0;
}

// The limit for raw ports: the task file and a spinning status read, straight instructions.
bool PortsOnce(uint16_t base, uint8_t dev, uint32_t lba) {
  outb(uint8_t(0x40 | dev), base + 6);
  outb(0, base + 1);
  outb(kVerifySectors, base + 2);
  outb(uint8_t(lba), base + 3);
  outb(uint8_t(lba >> 8), base + 4);
  outb(uint8_t(lba >> 16), base + 5);
  outb(uint8_t(0x40 | dev | ((lba >> 24) & 0x0F)), base + 6);
  outb(0x40, base + 7);
  // The bound counts status reads rather than time, which keeps clock calls out of the loop being
  // measured.
  for (uint32_t spins = 0; inb(base + 7) & 0x80; ++spins)
    if (spins > 100'000'000) return false;
  return true;
}

void Print(const char* bus, const char* how, Rate r, Rate limit) {
  std::printf("BENCH %s %s: %.0f commands/s, %.0f sectors/s; limit %.0f commands/s; ratio %.3f\n",
              bus, how, r.commands_per_s, r.commands_per_s * kVerifySectors, limit.commands_per_s,
              limit.commands_per_s > 0 ? r.commands_per_s / limit.commands_per_s : 0);
  std::fflush(stdout);
}

}  // namespace

void RunBench(PortBus& bus, Clock& clock, int number, const std::string& sgio_path,
              double seconds) {
  Drive d(bus, clock, number);
  UniqueFd fd;
  if (!sgio_path.empty()) fd.Reset(open(sgio_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // The scan's way: poll every 500 us, returning early where the bus knows BSY has ended.
  auto scan = [&](uint32_t lba) {
    d.TaskFile(0, kVerifySectors, lba, uint8_t(0x40 | d.dev), 0x40);
    return d.WaitNotBusy(30000, 500);
  };
  auto spin = [&](uint32_t lba) {
    d.TaskFile(0, kVerifySectors, lba, uint8_t(0x40 | d.dev), 0x40);
    return d.WaitNotBusy(30000, 0);
  };
  auto limit = [&](uint32_t lba) {
    return fd ? PassThroughOnce(fd.get(), lba) : PortsOnce(d.base, d.dev, lba);
  };
  // Short rounds in turn, so that a guest whose speed drifts (TCG) treats all three alike.
  constexpr int kRounds = 8;
  Rate r_scan, r_spin, r_limit;
  for (int i = 0; i < kRounds; ++i) {
    // With 24 seconds asked for, each of the 24 calls runs for one second; dividing by kRounds
    // leaves the mean of eight rates.
    r_scan.commands_per_s += Measure(clock, seconds / 3 / kRounds, scan).commands_per_s / kRounds;
    r_spin.commands_per_s += Measure(clock, seconds / 3 / kRounds, spin).commands_per_s / kRounds;
    r_limit.commands_per_s += Measure(clock, seconds / 3 / kRounds, limit).commands_per_s / kRounds;
  }
  const char* name = sgio_path.empty() ? "ports" : "sgio";
  Print(name, "scan-polling", r_scan, r_limit);
  Print(name, "spinning", r_spin, r_limit);
}

}  // namespace vorn::guest
