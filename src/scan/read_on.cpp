// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/read_on.h"

#include <vector>

#include "console/key_codes.h"
#include "console/line_input.h"
#include "device/ata.h"
#include "device/data_phase.h"
#include "device/sector_address.h"
#include "device/task_file.h"
#include "report/scan_record.h"
#include "scan/read_block.h"
#include "scan/scan_report.h"
#include "vorn.h"

namespace vorn {
namespace {

// READ SECTORS of `count` sectors from `sector`, inside the block being scanned: in the
// block's own address form (the same last sector, so the same LBA form), or on its track.
void IssueRead(Vorn& v, int64_t sector, int64_t block_first, uint32_t count) {
  const ScanRunState& run = v.scan.run;
  if (v.scan_settings.lba_mode) {
    const SectorTask t = LbaSectorTask(run.block_ext ? AddressForm::Lba48 : AddressForm::Lba28,
                                       ata::LbaHead(v.dev.device_bit),
                                       static_cast<uint64_t>(sector), count, ata::kReadSectors);
    WriteRegisters(v, t.tf, t.order);
    return;
  }
  // CHS sectors count from 1 on each track: with a block starting at 63, sector 65 is the track's
  // sector 3.
  const ChsAddress at{.cylinder = static_cast<uint32_t>(run.current_cylinder),
                      .head = run.current_head,
                      .sector = static_cast<uint8_t>(sector - block_first + 1)};
  const SectorTask t = ChsSectorTask(v.dev.device_bit, at, count, ata::kReadSectors);
  WriteRegisters(v, t.tf, t.order);
}

bool EscPressed(Vorn& v) {
  PollKey(v);
  return v.last_key == kKeyEsc;
}

}  // namespace

bool ReadOnInFailedBlock(Vorn& v) {
  // True here means only that Esc was not pressed, so having nothing to read on counts as success.
  if (!v.scan_settings.read_mode || v.scan_settings.remap_enabled || !v.scan.report.active)
    return true;
  const BlockEntry* block = ReadOnBlock(v.scan.report.record);
  if (block == nullptr) return true;
  const int64_t first = block->first, last = block->last;
  int64_t next = block->failing_sector + 1;
  const uint64_t start_us = v.m.clock.NowUs();
  const uint64_t budget_us = uint64_t(v.scan_settings.timeout_seconds) * 1'000'000;
  std::vector<int64_t> bad;
  // The block's own failing sector opens the run, so 15 more directly after it reach
  // kReadOnBadRun.
  int bad_in_row = 1;
  bool escaped = false;
  // The budget is checked only between commands, so the last one may overrun it by its own block
  // limit. A block that failed at its last sector issues no command.
  while (next <= last && bad_in_row < kReadOnBadRun && v.m.clock.NowUs() - start_us < budget_us) {
    if ((escaped = EscPressed(v))) break;
    const auto count = static_cast<uint32_t>(last - next + 1);
    IssueRead(v, next, first, count);
    const ReadDrain d = DrainReadCommand(v, count, ReadBlockLimitUs(v));
    if (d.flags.busy || d.flags.dreq) EndBrokenCommand(v);
    if (!d.flags.err) {
      // A clean end moves `next` past the block; a broken one leaves it, so the sectors from there
      // on stay unknown.
      if (!d.broken) next = last + 1;
      break;
    }
    const int64_t at = FailingSector(
        v, ReadAddressRegisters(v, {.count = true, .head = true, .hob = v.scan.run.block_ext}));
    // An address outside what was asked for tells nothing of the sectors asked for.
    if (at < next || at > last) break;
    // With a first failure at 10, `next` is 11: a failure at 11 makes the run 2, then one at 20
    // starts it again at 1.
    bad_in_row = at == next ? bad_in_row + 1 : 1;
    bad.push_back(at);
    next = at + 1;
  }
  // Esc and early stops come through here too, so what was found is kept: sectors before `next`
  // are settled, and `bad` leaves out the block's own failing sector.
  AddReadOn(v.scan.report.record, next, bad);
  return !escaped;
}

}  // namespace vorn
