/*
 * Plays an ATA register file in virtual time: port writes collect address and count, and a write
 * to the command port runs the command. Its outcome is worked out at once but held back, as Finish
 * stores the final status and error with a deadline under BSY. No timer runs; Busy calls Settle,
 * which publishes that outcome on the first access at or after the deadline.
 */
#include "fake_drive.h"

namespace vorn::test {

bool FakeDrive::Busy() {
  if (stuck_busy) status_ = kBsy;
  Settle();
  return (status_ & kBsy) != 0;
}

void FakeDrive::Settle() {
  if (stuck_busy) return;
  // Acts only while BSY is set, so a data phase's DRQ status is not overwritten by an older
  // command's stored result.
  if ((status_ & kBsy) == 0 || clock_.NowUs() < busy_until_us_) return;
  status_ = final_status_;
  error_ = final_error_;
  if (pending_lba_ >= 0) SetAddress(pending_lba_);
  pending_lba_ = -1;
}

void FakeDrive::Finish(uint64_t after_us, uint8_t status, uint8_t error) {
  status_ = kBsy;
  busy_until_us_ = clock_.NowUs() + after_us;
  final_status_ = status;
  final_error_ = error;
}

int32_t FakeDrive::AddressedLba() const {
  if (head_ & 0x40) return sector_ | cyl_low_ << 8 | cyl_high_ << 16 | (head_ & 0x0F) << 24;
  const int32_t cylinder = cyl_low_ | cyl_high_ << 8;
  // CHS sectors count from 1. With 16 heads and 63 sectors, cylinder 0, head 1, sector 38 gives (0
  // * 16 + 1) * 63 + 38 - 1 = 100.
  return (cylinder * heads_ + (head_ & 0x0F)) * sectors_ + sector_ - 1;
}

void FakeDrive::SetAddress(int32_t lba) {
  if (head_ & 0x40) {
    sector_ = static_cast<uint8_t>(lba);
    cyl_low_ = static_cast<uint8_t>(lba >> 8);
    cyl_high_ = static_cast<uint8_t>(lba >> 16);
    // The upper four bits hold the LBA flag, so they must survive for AddressedLba to decode the
    // address the same way.
    head_ = static_cast<uint8_t>((head_ & 0xF0) | ((lba >> 24) & 0x0F));
    return;
  }
  const int32_t track = lba / sectors_;
  const int32_t cylinder = track / heads_;
  sector_ = static_cast<uint8_t>(lba % sectors_ + 1);
  cyl_low_ = static_cast<uint8_t>(cylinder);
  cyl_high_ = static_cast<uint8_t>(cylinder >> 8);
  head_ = static_cast<uint8_t>((head_ & 0xF0) | (track % heads_));
}

void FakeDrive::ReadVerify() {
  const int32_t first = AddressedLba();
  // The count register has eight bits, so 0 stands for 256 sectors.
  const int count = count_ == 0 ? 256 : count_;
  uint64_t time_us = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t lba = first + i;
    if (lba >= capacity_) {
      pending_lba_ = lba;
      return Finish(time_us, kDrdy | kDsc | kErr, 0x10);
    }
    time_us += sector_us;
    const auto it = defects.find(lba);
    if (it == defects.end()) continue;
    time_us += it->second.extra_us + it->second.busy_us;
    if (it->second.error != 0) {
      // The failing sector's address reaches the registers when BSY clears, and the sectors after
      // it add no time.
      pending_lba_ = lba;
      return Finish(time_us, kDrdy | kDsc | kErr, it->second.error);
    }
  }
  pending_lba_ = first + count - 1;
  Finish(time_us, kDrdy | kDsc, 0);
}

void FakeDrive::Execute(uint8_t command) {
  commands.push_back(command);
  data_words_ = 0;
  switch (command) {
    case 0x40:
    case 0x41:
      return ReadVerify();
    case 0x70:
      return Finish(100, kDrdy | kDsc, 0);
    case 0x20:
      data_lba_ = AddressedLba();
      // Here data_words_ is still 0 from the top of Execute, so a failed read offers no data.
      if (!read_error_data && defects.count(data_lba_) && defects[data_lba_].error)
        return Finish(sector_us, kDrdy | kDsc | kErr, defects[data_lba_].error);
      data_words_ = 256;
      writing_ = false;
      return Finish(sector_us, kDrdy | kDsc | kDrq, 0);
    case 0x30:
    case 0x31:
      data_lba_ = AddressedLba();
      data_words_ = 256;
      writing_ = true;
      write_buffer_.clear();
      // The host can send data at once; BSY follows only after the last word, from Out16.
      status_ = kDrdy | kDsc | kDrq;
      return;
    default:
      return Finish(10, kDrdy | kDsc | kErr, 0x04);
  }
}

uint8_t FakeDrive::In8(uint16_t port) {
  if (port == kBase) return static_cast<uint8_t>(In16(port));
  const bool busy = Busy();
  if (busy && port >= kBase + 1 && port <= kBase + 7) return status_;
  switch (port - kBase) {
    case 1:
      return error_;
    case 2:
      return count_;
    case 3:
      return sector_;
    case 4:
      return cyl_low_;
    case 5:
      return cyl_high_;
    case 6:
      return head_;
    case 7:
      return status_;
    default:
      return 0xFF;
  }
}

uint16_t FakeDrive::In16(uint16_t port) {
  if (port != kBase || Busy() || writing_ || data_words_ == 0) return 0xFFFF;
  // DRQ drops with the last of the 256 words, and further reads return 0xFFFF.
  if (--data_words_ == 0) status_ = kDrdy | kDsc;
  return 0x0000;
}

void FakeDrive::Out8(uint16_t port, uint8_t value) {
  if (port == kControl) {
    control_writes.push_back(value);
    return;
  }
  if (port == kBase) return Out16(port, value);
  if (Busy()) return;  // the command block ignores writes while BSY
  switch (port - kBase) {
    case 2:
      count_ = value;
      break;
    case 3:
      sector_ = value;
      break;
    case 4:
      cyl_low_ = value;
      break;
    case 5:
      cyl_high_ = value;
      break;
    case 6:
      head_ = value;
      break;
    case 7:
      Execute(value);
      break;
    default:
      break;
  }
}

void FakeDrive::Out16(uint16_t port, uint16_t value) {
  if (port != kBase || Busy() || !writing_ || data_words_ == 0) return;
  write_buffer_.push_back(value);
  if (--data_words_ > 0) return;
  writing_ = false;
  // Only a complete sector is stored; a repairable defect then goes, so a later verify of this LBA
  // passes.
  media[data_lba_] = write_buffer_;
  const auto it = defects.find(data_lba_);
  if (it != defects.end() && it->second.repairable) defects.erase(it);
  Finish(sector_us, kDrdy | kDsc, 0);
}

void FakeDrive::WaitWhileBusy(uint16_t, Clock& clock, uint32_t us) {
  // Jumps straight to the deadline when it falls inside the wait, so the caller sees completion at
  // its exact time.
  if (busy_aware && Busy() && busy_until_us_ < clock.NowUs() + us) {
    clock_.AdvanceToUs(busy_until_us_);
    return;
  }
  clock.WaitUs(us);
}

}  // namespace vorn::test
