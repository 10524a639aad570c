// SPDX-License-Identifier: GPL-2.0-or-later
// READ VERIFY SECTORS, READ SECTORS and WRITE SECTORS: one sector at a time through the
// defect model, BSY for exactly the time the media needs.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

// The EXT forms (24h, 34h, 42h) all retry.
bool WithRetries(const SimDrive& d) {
  return !(d.opcode & 1);
}

// BSY from now until the drive-side time `until`, at least for decoding the command.
void BusyUntilThen(SimDrive& d, uint64_t until, Step next) {
  d.BusyThen(std::max(until, d.event_us) - d.event_us, next);
}

// The command ends at `lba` with `error`: the address and the sectors left stay behind.
// The SMART error log counts it.
void FailAt(SimDrive& d, uint64_t lba, uint32_t left, uint8_t error, uint64_t until) {
  const TaskRegisters issued = d.regs;
  ReportAddress(d, lba);
  ReportCount(d, left);
  d.seq_lba = SimDrive::kNoSequence;
  d.pending_error = error;
  LogCommandError(d, issued);
  BusyUntilThen(d, until, [](SimDrive& x) {
    x.drdy = true;
    x.err = true;
    x.regs.error = x.pending_error;
  });
}

// One sector's media time, carrying the fraction of a microsecond on to the next one.
uint64_t SectorTimeUs(SimDrive& d) {
  const double us = SectorUs(d, d.lba) + d.media_rem_us;
  const auto whole = static_cast<uint64_t>(us);
  d.media_rem_us = us - double(whole);
  return whole;
}

// True when the fault countdown ends at this sector.
bool InjectedFault(SimDrive& d) {
  return d.fault_countdown && --d.fault_countdown == 0;
}

void EndOk(SimDrive& d, uint64_t last_lba) {
  ReportAddress(d, last_lba);
  ReportCount(d, 0);
  d.drdy = true;
}

// Starts a media command: the first sector, or IDNF when it cannot be addressed (a 48-bit
// command without the LBA bit is aborted).
bool StartMedia(SimDrive& d) {
  uint64_t lba = 0;
  d.left = SectorCount(d);
  if (!DecodeAddress(d, lba)) {
    d.Finish(kCommandUs, d.ext ? ata::kErrorAbrt : ata::kErrorIdnf);
    return false;
  }
  if (lba >= AddressLimit(d)) {
    d.Finish(kCommandUs, ata::kErrorIdnf);
    return false;
  }
  d.lba = lba;
  d.media_rem_us = 0;
  return true;
}

void ReadNextSector(SimDrive& d);

// Counts one sector done, ending the command after the last; true while sectors remain.
bool StepSector(SimDrive& d) {
  --d.left;
  ++d.lba;
  if (d.left != 0) return true;
  EndOk(d, d.lba - 1);
  d.seq_lba = d.lba;
  d.seq_end_us = d.media_us;
  return false;
}

void AfterSectorRead(SimDrive& d) {
  if (StepSector(d)) ReadNextSector(d);
}

void ReadNextSector(SimDrive& d) {
  if (d.lba >= AddressLimit(d))
    return FailAt(d, d.lba, d.left, ata::kErrorIdnf, d.event_us + kCommandUs);
  MediaRun run = RunMedia(d, d.lba, 1, true);
  if (InjectedFault(d)) run = {0, true, d.fault_error, run.extra_us};
  d.media_us += SectorTimeUs(d) + run.extra_us;
  if (run.failed) {
    d.media_us += ErrorRetryUs(d, WithRetries(d));
    if (!d.desc.error_data) return FailAt(d, d.lba, d.left, run.error, d.media_us);
    d.pending_error = run.error;
  } else {
    d.pending_error = 0;
  }
  BusyUntilThen(d, d.media_us, [](SimDrive& x) {
    ReportAddress(x, x.lba);
    ReportCount(x, x.left);
    x.media.Read(x.lba, x.buf);
    if (!x.pending_error) return x.OfferData(AfterSectorRead);
    // The failing sector's data is offered with ERR; the command ends once it is read.
    x.err = true;
    x.regs.error = x.pending_error;
    x.seq_lba = SimDrive::kNoSequence;
    x.OfferData([](SimDrive& y) { y.drdy = true; });
  });
}

void AcceptNextSector(SimDrive& d);

void AfterSectorWritten(SimDrive& d) {
  ReportAddress(d, d.lba);
  if (StepSector(d)) AcceptNextSector(d);
}

void SectorArrived(SimDrive& d) {
  if (d.lba >= AddressLimit(d))
    return FailAt(d, d.lba, d.left, ata::kErrorIdnf, d.event_us + kCommandUs);
  if (d.media_us == 0) d.media_us = PositionAt(d, d.lba);
  d.media_us = std::max(d.media_us, d.event_us);
  const MediaRun run = RunMedia(d, d.lba, 1, false);
  d.media_us += SectorTimeUs(d) + run.extra_us;
  if (InjectedFault(d)) return FailAt(d, d.lba, d.left, d.fault_error, d.media_us);
  // A bad sector with no spare left to take its place cannot be written.
  if (const uint8_t error = WriteError(d, d.lba))
    return FailAt(d, d.lba, d.left, error, d.media_us);
  if (!d.media.Write(d.lba, d.buf)) {
    d.df = true;  // the image could not take the data: a write fault, never silent
    return FailAt(d, d.lba, d.left, ata::kErrorAbrt, d.media_us);
  }
  if (!WriteOverDefects(d, d.lba, 1)) {
    d.df = true;  // the reallocation could not be recorded: a write fault
    return FailAt(d, d.lba, d.left, ata::kErrorAbrt, d.media_us);
  }
  BusyUntilThen(d, d.media_us, AfterSectorWritten);
}

void AcceptNextSector(SimDrive& d) {
  d.AcceptData(SectorArrived);
}

}  // namespace

void CmdReadVerify(SimDrive& d) {
  if (!StartMedia(d)) return;
  const auto n = static_cast<uint32_t>(std::min<uint64_t>(d.left, AddressLimit(d) - d.lba));
  const uint64_t start = PositionAt(d, d.lba);
  const MediaRun run = RunMedia(d, d.lba, n, true);
  uint64_t end = start + static_cast<uint64_t>(run.good * SectorUs(d, d.lba)) + run.extra_us;
  if (run.failed) {
    end += ErrorRetryUs(d, WithRetries(d));
    return FailAt(d, d.lba + run.good, d.left - run.good, run.error, end);
  }
  if (n < d.left) return FailAt(d, d.lba + n, d.left - n, ata::kErrorIdnf, end);
  EndOk(d, d.lba + n - 1);
  d.seq_lba = d.lba + n;
  d.seq_end_us = end;
  BusyUntilThen(d, std::max(end, d.event_us + kCommandUs), nullptr);
}

void CmdReadSectors(SimDrive& d) {
  if (!StartMedia(d)) return;
  d.media_us = PositionAt(d, d.lba);
  ReadNextSector(d);
}

void CmdWriteSectors(SimDrive& d) {
  if (!StartMedia(d)) return;
  d.media_us = 0;  // positioned when the first sector has arrived
  const uint64_t spin = SpinUpUs(d);
  if (spin) return d.BusyThen(spin, AcceptNextSector);
  AcceptNextSector(d);
}

}  // namespace vorn::sim
