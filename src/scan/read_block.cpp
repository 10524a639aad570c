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

StatusFlags TimeReadBlock(Vorn& v) {
  ScanRunState& run = v.scan.run;
  const int32_t limit = ScanBlockLimit(v);
  const uint64_t limit_us = uint64_t(limit) * kPollIntervalUs;
  const uint64_t start_us = v.m.clock.NowUs();
  std::array<uint16_t, kSectorWords> sector{};
  bool short_block = false;
  StatusFlags f;
  // A CHS block is one track.
  const uint32_t count = v.scan_settings.lba_mode ? run.block_count : v.drive.sectors;
  for (uint32_t left = count; left > 0; --left) {
    const SectorWait w = WaitSectorReady(v, start_us, limit_us);
    f = w.flags;
    if (w.timed_out) break;
    // The failing sector may be offered with ERR: it is drained too, so that no data phase
    // is left pending.
    if (f.dreq) ReadDataWords(v, sector);
    if (f.err) break;
    if (!f.dreq) {
      // Neither data nor an error while sectors remain: the drive dropped the block.
      short_block = true;
      break;
    }
    if (left == 1) f = WaitSectorReady(v, start_us, limit_us).flags;
  }
  const uint64_t elapsed_us = v.m.clock.NowUs() - start_us;
  run.poll_count = PollsFor(elapsed_us);
  if (f.busy || short_block || elapsed_us > limit_us) run.poll_count = limit + 1;
  // A block ended before its last sector must not leave the drive busy or asking for data:
  // the next block's command would be refused. Its time error is the block's log line.
  if (f.busy || f.dreq) EndBrokenCommand(v);
  return f;
}

}  // namespace vorn
