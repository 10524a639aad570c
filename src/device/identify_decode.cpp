// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/identify_decode.h"

#include <algorithm>
#include <cstdint>

#include "device/ata.h"

namespace vorn {
namespace {

// Turns raw IDENTIFY words into named fields and derives cylinders and size from them.
// DecodeIdentify picks the fields with the bit and text helpers; DriveCylinders works on its
// result, while DriveSizeMb takes plain numbers, so its caller supplies the capacity.
bool Bit(uint16_t word, int bit) {
  return ((word >> bit) & 1u) != 0;
}

std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Bits above `top` are ignored: 0007h with top 2 gives 2, and 0 gives -1.
int HighestBit(uint16_t word, int top) {
  for (int bit = top; bit >= 0; --bit)
    if (Bit(word, bit)) return bit;
  return -1;
}

// The serial starts at the first word whose high byte is not a blank, so a single leading
// blank takes the first character of the serial with it.
std::string DecodeSerial(std::span<const uint16_t, kIdentifyWords> w) {
  // With the words "  ", " A" and "BC" the serial starts at "BC". If every high byte is a blank,
  // it is empty.
  for (size_t i = 10; i <= 19; ++i)
    if ((w[i] >> 8) != ' ') return TrimTrailingBlanks(IdentifyText(w.subspan(i, 20 - i)));
  return {};
}

}  // namespace

std::string IdentifyText(std::span<const uint16_t> words) {
  std::string text;
  text.reserve(words.size() * 2);
  for (uint16_t word : words) {
    text += static_cast<char>(word >> 8);
    text += static_cast<char>(word & 0xFF);
  }
  return text;
}

IdentifyFields DecodeIdentify(std::span<const uint16_t, kIdentifyWords> w) {
  IdentifyFields f;
  f.model = TrimTrailingBlanks(IdentifyText(w.subspan(27, 20)));
  f.serial = DecodeSerial(w);
  f.firmware = TrimTrailingBlanks(IdentifyText(w.subspan(23, 4)));
  f.cylinders = w[1];
  f.heads = w[3];
  f.sectors = w[6];
  // Word 61 is the high half: w[61] = 1 and w[60] = 0 give 65536 sectors.
  f.lba_capacity = static_cast<int32_t>(uint32_t{w[60]} | uint32_t{w[61]} << 16);
  if (Bit(w[83], 10)) {
    const uint64_t words =
        uint64_t{w[100]} | uint64_t{w[101]} << 16 | uint64_t{w[102]} << 32 | uint64_t{w[103]} << 48;
    // Capped before the cast, so a nonsense value in word 103 cannot come out negative.
    f.lba48_capacity = static_cast<int64_t>(std::min(words, ata::kLba48Sectors));
  }
  f.dma = Bit(w[49], 8);
  f.lba = Bit(w[49], 9);
  f.word88_valid = Bit(w[53], 2);
  // Decoded whether or not word 53 marks word 88 as valid; word88_valid carries that separately.
  f.udma_highest = HighestBit(w[88], 5);
  f.mwdma_highest = HighestBit(w[63], 2);
  f.smart = Bit(w[82], 0);
  f.security = Bit(w[82], 1);
  f.hpa = Bit(w[82], 10);
  f.microcode = Bit(w[83], 0);
  f.aam = Bit(w[83], 9);
  f.lba48 = Bit(w[83], 10);
  f.smart_error_log = Bit(w[84], 0);
  f.smart_self_test = Bit(w[84], 1);
  f.smart_enabled = Bit(w[85], 0);
  f.error_log_enabled = Bit(w[87], 0);
  f.self_test_enabled = Bit(w[87], 1);
  f.aam_current = static_cast<uint8_t>(w[94] & 0xFF);
  f.aam_recommended = static_cast<uint8_t>(w[94] >> 8);
  f.security_enabled = Bit(w[128], 1);
  f.security_maximum = Bit(w[128], 8);
  f.security_locked = Bit(w[128], 2);
  f.security_frozen = Bit(w[128], 3);
  f.security_count_expired = Bit(w[128], 4);
  return f;
}

int64_t LbaCapacity(const IdentifyFields& f) {
  return std::max<int64_t>(f.lba_capacity, f.lba48_capacity);
}

int32_t DriveCylinders(const IdentifyFields& f) {
  const int64_t per_cylinder = int64_t{f.heads} * f.sectors;
  const int64_t capacity = LbaCapacity(f);
  // Also keeps a zero head or sector count out of the division below. With 16 heads and 63
  // sectors, 1,008,000 sectors make 1000 cylinders.
  if (capacity == 0 || per_cylinder == 0) return f.cylinders;
  return static_cast<int32_t>(std::min<int64_t>(capacity / per_cylinder, INT32_MAX));
}

int64_t DriveSizeMb(int64_t lba_capacity, int32_t cylinders, uint16_t heads, uint16_t sectors) {
  // Two 512-byte sectors make a kilobyte, so 2,097,152 sectors give 1024 MB; fractions are
  // dropped.
  if (lba_capacity != 0) return lba_capacity / 2 / 1024;
  // Widened to 64 bits before multiplying, so a large cylinder count does not overflow.
  const int64_t total = int64_t{cylinders} * heads * sectors;
  return total / 2 / 1024;
}

}  // namespace vorn
