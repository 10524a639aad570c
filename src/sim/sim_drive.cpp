// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_drive.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "sim/commands.h"

namespace vorn::sim {

SimDrive::SimDrive(const DriveDescription& s, DriveState state, Clock& c)
    : desc(s), clock(c), nv(std::move(state)), media(s.media) {
  native_sectors = NativeSectors(desc);
  max_sectors = std::min(nv.max_sectors.value_or(native_sectors), native_sectors);
  lba48 = *desc.features & kFeatLba48;
  default_chs = DefaultGeometry(desc, max_sectors);
  AdoptIdentify(*this);
  flaky_left.reserve(desc.defects.size());
  for (const auto& defect : desc.defects)
    flaky_left.emplace_back(defect.flaky ? defect.count : 0, defect.flaky);
  rng = desc.seed ? desc.seed : 1;
  // A test that was running when the power went is reported as interrupted.
  if ((nv.self_test_status & 0xF0) == 0xF0) nv.self_test_status = 0x20;
  if ((nv.offline_status & 0x7F) == 0x03)
    nv.offline_status = static_cast<uint8_t>((nv.offline_status & 0x80) | 0x04);
  event_us = clock.NowUs();
  spin_origin_us = event_us;
  // Each start of the program is a power-on, and the spindle starts with it.
  ++nv.power_cycles;
  ++nv.start_stops;
  powered_on_us = event_us;
  power_on_base_s = nv.power_on_seconds;
  revolution_us = RevolutionUs(desc);
  PowerOnSecurity(*this);
  if (!desc.rx_words.empty()) OfferRxData(*this);
}

void SimDrive::Sync(uint64_t now_us) {
  if (test.running) UpdateSelfTest(*this, now_us);
  while (busy && now_us >= busy_until_us) {
    busy = false;
    event_us = busy_until_us;
    const Step next = on_ready;
    on_ready = nullptr;
    if (next) next(*this);
    // A drive that reports ERR says why in the error register.
    assert(busy || !err || regs.error != 0);
  }
}

uint64_t SimDrive::BusyUntil(uint64_t now_us) {
  Sync(now_us);
  return busy ? busy_until_us : 0;
}

uint8_t SimDrive::Status(uint64_t now_us) {
  Sync(now_us);
  if (busy) return ata::kStatusBsy;
  uint8_t s = 0;
  if (drdy) s |= ata::kStatusDrdy;
  if (df) s |= ata::kStatusDf;
  if (now_us >= dsc_at_us) s |= ata::kStatusDsc;
  if (drq) s |= ata::kStatusDrq;
  if (err) s |= ata::kStatusErr;
  if (spinning && now_us >= spin_origin_us) {
    // Status is polled far more often than the disk turns: step the revolution along
    // and divide only after a long gap. Counting in microseconds times the rpm keeps the
    // pulses exactly on the drive's speed (7200 rpm gives 600 in five seconds, not 600.02).
    const uint64_t at = (now_us - spin_origin_us) * desc.rpm;
    if (at - turn_start >= kTurnUnits) {
      turn_start += kTurnUnits;
      if (at - turn_start >= kTurnUnits) turn_start = at - at % kTurnUnits;
    }
    if (at - turn_start < kTurnUnits / 32) s |= ata::kStatusIdx;
  }
  return s;
}

uint8_t SimDrive::ReadRegister(int offset, uint64_t now_us) {
  const uint8_t status = Status(now_us);
  if (busy) return status;  // a busy drive answers every register with its status
  switch (offset) {
    case 1:
      return regs.error;  // the error register has no high-order byte
    case 2:
      return hob ? regs.count_hob : regs.count;
    case 3:
      return hob ? regs.sector_hob : regs.sector;
    case 4:
      return hob ? regs.cyl_lo_hob : regs.cyl_lo;
    case 5:
      return hob ? regs.cyl_hi_hob : regs.cyl_hi;
    case 6:
      return regs.dev_head;
    default:
      return status;
  }
}

namespace {

// The register takes the new value; the one before becomes its high-order byte.
void Shift(uint8_t& current, uint8_t& high_order, uint8_t value) {
  high_order = current;
  current = value;
}

}  // namespace

void SimDrive::WriteRegister(int offset, uint8_t value, uint64_t now_us) {
  Sync(now_us);
  if (busy) return;  // writes while BSY are lost
  hob = false;       // any write to the command block clears device control's HOB bit
  switch (offset) {
    case 1:
      Shift(regs.features, regs.features_hob, value);
      break;
    case 2:
      Shift(regs.count, regs.count_hob, value);
      break;
    case 3:
      Shift(regs.sector, regs.sector_hob, value);
      break;
    case 4:
      Shift(regs.cyl_lo, regs.cyl_lo_hob, value);
      break;
    case 5:
      Shift(regs.cyl_hi, regs.cyl_hi_hob, value);
      break;
    case 6:
      regs.dev_head = value;
      break;
    case 7:
      event_us = now_us;
      ExecuteCommand(*this, value);
      break;
    default:
      break;
  }
}

uint16_t SimDrive::ReadDataNow() {
  return ReadData(clock.NowUs());
}

void SimDrive::WriteDataNow(uint16_t value) {
  WriteData(value, clock.NowUs());
}

uint16_t SimDrive::ReadData(uint64_t now_us) {
  Sync(now_us);
  if (read_at_ < read_end_) return *read_at_++;
  if (!read_at_ || read_at_ != read_end_) return 0;  // no data phase
  const uint16_t w = *read_at_;                      // the sector's last word ends it
  const Step next = on_buffer;
  EndDataPhase();
  event_us = now_us;
  if (next) next(*this);
  return w;
}

void SimDrive::WriteData(uint16_t value, uint64_t now_us) {
  Sync(now_us);
  if (write_at_ < write_end_) {
    *write_at_++ = value;
    return;
  }
  if (!write_at_ || write_at_ != write_end_) return;  // no data phase
  *write_at_ = value;
  const Step next = on_buffer;
  EndDataPhase();
  event_us = now_us;
  if (next) next(*this);
}

void SimDrive::WriteControl(uint8_t value, uint64_t now_us) {
  Sync(now_us);
  hob = (value & ata::kControlHob) && lba48;
  const bool asserted = value & ata::kControlSrst;
  if (asserted && !srst) {
    // Reset abandons whatever runs; BSY holds until SRST is released.
    srst = true;
    busy = true;
    busy_until_us = kForever;
    on_ready = nullptr;
    if (data_out && ata::CarriesPassword(opcode)) buf.fill(0);  // a half-sent block is forgotten
    EndDataPhase();
    if (test.running || test.captive) InterruptSelfTest(*this, 0x20);
  } else if (!asserted && srst) {
    srst = false;
    event_us = now_us;
    BusyThen(uint64_t{desc.reset_ms} * 1000, ResetDone);
  }
}

void SimDrive::BusyThen(uint64_t us, Step next) {
  busy = true;
  busy_until_us = event_us + us;
  on_ready = next;
}

void SimDrive::Finish(uint64_t us, uint8_t error) {
  pending_error = error;
  BusyThen(us, [](SimDrive& d) {
    d.drdy = true;
    d.err = d.pending_error != 0;
    d.regs.error = d.pending_error;
  });
}

void SimDrive::OfferData(Step after) {
  drq = true;
  data_out = false;
  on_buffer = after;
  read_at_ = buf.data();
  read_end_ = &buf.back();
}

void SimDrive::AcceptData(Step after) {
  drq = true;
  data_out = true;
  on_buffer = after;
  write_at_ = buf.data();
  write_end_ = &buf.back();
}

void SimDrive::EndDataPhase() {
  drq = false;
  data_out = false;
  on_buffer = nullptr;
  read_at_ = read_end_ = write_at_ = write_end_ = nullptr;
}

SimDrive::~SimDrive() {
  std::error_code ec;
  if (std::filesystem::exists(StateFileOf(media.path()), ec)) SaveState();
}

uint32_t SimDrive::PowerOnSeconds(uint64_t now_us) const {
  const uint64_t run_s = (now_us - std::min(now_us, powered_on_us)) / 1'000'000;
  return static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, power_on_base_s + run_s));
}

bool SimDrive::SaveChange(const DriveState& before) {
  if (SaveState()) return true;
  nv = before;
  return false;
}

bool SimDrive::SaveState() {
  nv.power_on_seconds = PowerOnSeconds(clock.NowUs());
  std::string error;
  // A drive that cannot write its reserved area reports a device fault.
  if (SaveDriveState(StateFileOf(media.path()), nv, error)) return true;
  df = true;
  return false;
}

}  // namespace vorn::sim
