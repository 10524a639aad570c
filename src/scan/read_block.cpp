// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/read_block.h"

#include <array>
#include <cstdint>

#include "device/data_phase.h"
#include "device/indicators.h"
#include "scan/scan_settings.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint32_t kPollIntervalUs = 500;

// The verify scan's count for a busy period of `elapsed_us`: the first look, then one poll
// for each interval begun (its busy-aware waits end as soon as BSY drops).
int32_t PollsFor(uint64_t elapsed_us) {
  return static_cast<int32_t>(1 + (elapsed_us + kPollIntervalUs - 1) / kPollIntervalUs);
}

struct SectorWait {
  StatusFlags flags;
  bool timed_out = false;
};

// Polls every 500 us, without selecting, until BSY clears or the block's time runs out.
SectorWait WaitSectorReady(Vorn& v, uint64_t start_us, uint64_t limit_us) {
  StatusFlags f = RefreshIndicatorsNoSelect(v);
  while (f.busy) {
    if (v.m.clock.NowUs() - start_us > limit_us) return {f, true};
    v.m.WaitWhileBusy(v.dev.status, kPollIntervalUs);
    f = RefreshIndicatorsNoSelect(v);
  }
  return {f, false};
}

}  // namespace

ReadDrain DrainReadCommand(Vorn& v, uint32_t count, uint64_t limit_us) {
  const uint64_t start_us = v.m.clock.NowUs();
  std::array<uint16_t, kSectorWords> sector{};
  ReadDrain d;
  for (uint32_t left = count; left > 0; --left) {
    const SectorWait w = WaitSectorReady(v, start_us, limit_us);
    d.flags = w.flags;
    if (w.timed_out) break;
    // The failing sector may be offered with ERR: it is drained too, so that no data phase
    // is left pending.
    if (d.flags.dreq) ReadDataWords(v, sector);
    if (d.flags.err) break;
    if (!d.flags.dreq) {
      // Neither data nor an error while sectors remain: the drive dropped the command.
      d.broken = true;
      break;
    }
    if (left == 1) d.flags = WaitSectorReady(v, start_us, limit_us).flags;
  }
  d.elapsed_us = v.m.clock.NowUs() - start_us;
  if (d.flags.busy || d.elapsed_us > limit_us) d.broken = true;
  return d;
}

uint64_t ReadBlockLimitUs(const Vorn& v) {
  return uint64_t(ScanBlockLimit(v)) * kPollIntervalUs;
}

StatusFlags TimeReadBlock(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const int32_t limit = ScanBlockLimit(v);
  // A CHS block is one track.
  const uint32_t count = v.scan_settings.lba_mode ? run.block_count : v.drive.sectors;
  const ReadDrain d = DrainReadCommand(v, count, ReadBlockLimitUs(v));
  run.poll_count = d.broken ? limit + 1 : PollsFor(d.elapsed_us);
  // A block ended before its last sector must not leave the drive busy or asking for data:
  // the next block's command would be refused. Its time error is the block's log line.
  if (d.flags.busy || d.flags.dreq) EndBrokenCommand(v);
  return d.flags;
}

}  // namespace vorn
