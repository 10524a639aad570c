/*
 * Plays one ATA channel in virtual time. Register writes are latched, and a write to the command
 * register works out the whole result at once; the status register then shows only BSY until the
 * deadline passes. Master and slave share the latch, the data buffer and that deadline. The
 * helpers at the end build the words that IDENTIFY returns.
 */
#include "device/fake_drive.h"

#include <algorithm>

namespace vorn::test {

// The deadline itself is no longer busy: a 2000 us command issued at 0 ends at exactly 2000.
bool FakeChannelBus::Busy(const FakeDevice& d) const {
  return d.stuck_busy || in_reset_ || clock_.NowUs() < busy_until_us_;
}

uint8_t FakeChannelBus::Status() {
  FakeDevice* d = Selected();
  if (!d) return floating;
  if (Busy(*d)) return 0x80;
  // Ready is 0x50; unread data makes it 0x58, an error 0x51.
  uint8_t status = 0x50;
  if (data_pos_ < data_.size()) status |= 0x08;
  if (err_) status |= 0x01;
  return status;
}

uint8_t FakeChannelBus::In8(uint16_t port) {
  if (port < base_ || port > base_ + 7 || !Selected()) return floating;
  switch (port - base_) {
    case 1:
      return regs_.error;
    case 2:
      return regs_.count;
    case 3:
      return regs_.sector;
    case 4:
      return regs_.cyl_low;
    case 5:
      return regs_.cyl_high;
    case 6:
      return regs_.head;
    case 7:
      return Status();
    default:
      return floating;
  }
}

uint16_t FakeChannelBus::In16(uint16_t port) {
  // Repeats the byte in both halves: 0x7F reads as 0x7F7F.
  if (port != base_ || !Selected()) return static_cast<uint16_t>(floating * 0x101);
  if (data_pos_ >= data_.size()) return 0xFFFF;
  return data_[data_pos_++];
}

void FakeChannelBus::Out8(uint16_t port, uint8_t value) {
  if (port == control_) {
    const bool reset = (value & 0x04) != 0;
    // Only the release of the reset bit restarts the channel; the fresh latch also selects the
    // master again.
    if (in_reset_ && !reset) {
      // The diagnostic signature, then BSY for the reset time.
      regs_ = Latch{};
      err_ = false;
      data_.clear();
      data_pos_ = 0;
      const FakeDevice* d = device[0] ? &*device[0] : device[1] ? &*device[1] : nullptr;
      busy_until_us_ = clock_.NowUs() + (d ? d->reset_us : 0);
    }
    in_reset_ = reset;
    return;
  }
  if (port < base_ || port > base_ + 7) return;
  switch (port - base_) {
    case 2:
      regs_.count = value;
      break;
    case 3:
      regs_.sector = value;
      break;
    case 4:
      regs_.cyl_low = value;
      break;
    case 5:
      regs_.cyl_high = value;
      break;
    case 6:
      regs_.head = value;
      break;
    case 7:
      // A command sent to a busy or absent device is dropped and not recorded, which tests of the
      // command list rely on.
      if (FakeDevice* d = Selected(); d && !Busy(*d)) Execute(*d, value);
      break;
    default:
      break;
  }
}

void FakeChannelBus::Execute(FakeDevice& d, uint8_t command) {
  // Recorded before the refusal check, so refused opcodes are listed too.
  d.commands.push_back(command);
  busy_until_us_ = clock_.NowUs() + d.command_us;
  err_ = false;
  regs_.error = 0;
  data_.clear();
  data_pos_ = 0;
  const auto abort = [&] {
    err_ = true;
    regs_.error = 0x04;
  };
  if (std::find(d.refused.begin(), d.refused.end(), command) != d.refused.end()) {
    abort();
    return;
  }
  switch (command) {
    case 0xEC:
      if (d.abort_identify)
        abort();
      else
        data_.assign(d.identify.begin(), d.identify.end());
      break;
    case 0xF8:
      if (d.abort_native_max) {
        abort();
        break;
      }
      regs_.sector = static_cast<uint8_t>(d.native_max);
      regs_.cyl_low = static_cast<uint8_t>(d.native_max >> 8);
      regs_.cyl_high = static_cast<uint8_t>(d.native_max >> 16);
      // The high nibble stays because bit 4 selects the device. Address 0x07654321 with head 0x40
      // gives 0x47.
      regs_.head = static_cast<uint8_t>((regs_.head & 0xF0) | ((d.native_max >> 24) & 0x0F));
      break;
    case 0x91:
    case 0x10:
    case 0xE0:
      break;
    default:
      abort();
      break;
  }
}

// The first character goes in the high byte: "1.0" becomes 0x312E, 0x3020, then blanks. Longer
// text is cut; first + count must not exceed 256.
void PutIdentifyText(std::array<uint16_t, 256>& words, size_t first, size_t count,
                     std::string_view text) {
  for (size_t i = 0; i < count; ++i) {
    const auto at = [&](size_t k) -> uint16_t {
      return k < text.size() ? static_cast<uint8_t>(text[k]) : uint16_t{' '};
    };
    words[first + i] = static_cast<uint16_t>(at(2 * i) << 8 | at(2 * i + 1));
  }
}

std::array<uint16_t, 256> MakeIdentify(const IdentifyDescription& s) {
  std::array<uint16_t, 256> w{};
  w[1] = s.cylinders;
  w[3] = s.heads;
  w[6] = s.sectors;
  PutIdentifyText(w, 10, 10, s.serial);
  PutIdentifyText(w, 23, 4, s.firmware);
  PutIdentifyText(w, 27, 20, s.model);
  w[49] = s.w49;
  w[53] = s.w53;
  // Low word first: 1,000,000 (0xF4240) gives 0x4240 here and 0x000F in word 61.
  w[60] = static_cast<uint16_t>(s.capacity);
  w[61] = static_cast<uint16_t>(s.capacity >> 16);
  w[63] = s.w63;
  w[82] = s.w82;
  w[83] = s.w83;
  w[84] = s.w84;
  w[85] = s.w85;
  w[87] = s.w87;
  w[88] = s.w88;
  w[94] = s.w94;
  w[128] = s.w128;
  return w;
}

}  // namespace vorn::test
