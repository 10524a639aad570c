// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_node.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>

#include <cerrno>

#include "platform/real_clock.h"

namespace vorn {

bool SgNodeFd::Configure() {
  int one = 1;
  return ::ioctl(fd_.get(), SG_SET_KEEP_ORPHAN, &one) == 0 &&
         ::ioctl(fd_.get(), SG_SET_FORCE_PACK_ID, &one) == 0;
}

int SgNodeFd::SgIo(sg_io_hdr_t& h) {
  return ::ioctl(fd_.get(), SG_IO, &h) < 0 ? errno : 0;
}

int SgNodeFd::Send(const sg_io_hdr_t& h) {
  return ::write(fd_.get(), &h, sizeof h) < 0 ? errno : 0;
}

// h is input as well: the driver picks the reply by h.pack_id, but only once Configure has set
// SG_SET_FORCE_PACK_ID.
int SgNodeFd::Take(sg_io_hdr_t& h) {
  return ::read(fd_.get(), &h, sizeof h) < 0 ? errno : 0;
}

bool SgNodeFd::Await(uint32_t wait_us) {
  pollfd p{fd_.get(), POLLIN, 0};
  // tv_nsec must stay below a full second: 1,500,000 us becomes 1 s and 500,000,000 ns. A wait of
  // 0 only looks.
  const timespec ts{static_cast<time_t>(wait_us / 1'000'000),
                    static_cast<long>(wait_us % 1'000'000) * 1000};
  return ::ppoll(&p, 1, &ts, nullptr) > 0;
}

// Counts on the same per-thread tally as RealClock, so either can reuse the other's reading.
uint64_t SgNodeFd::NowUs() {
  return ReadMonotonicUs();
}

uint64_t SgNodeFd::Readings() {
  return MonotonicReadings();
}

uint64_t SgNodeFd::RecentUs(uint64_t readings) {
  return RecentMonotonicUs(readings);
}

}  // namespace vorn
