// SPDX-License-Identifier: GPL-2.0-or-later
// IDENTIFY DEVICE: the drive's 256 words, built from its description or taken from a real
// drive's dump. The words that follow the drive's state are rewritten only where the state
// differs from what the shipped words record, so a dump reads as captured until a command
// changes what it describes.
#include <algorithm>
#include <string_view>

#include "sim/commands.h"
#include "sim/identify_words.h"

namespace vorn::sim {
namespace {

void PutText(IdentifyBlock& w, int first, int words, std::string_view text) {
  for (int i = 0; i < words; ++i) {
    const size_t k = 2 * static_cast<size_t>(i);
    const uint8_t hi = k < text.size() ? static_cast<uint8_t>(text[k]) : ' ';
    const uint8_t lo = k + 1 < text.size() ? static_cast<uint8_t>(text[k + 1]) : ' ';
    w[static_cast<size_t>(first) + static_cast<size_t>(i)] = static_cast<uint16_t>(hi << 8 | lo);
  }
}

void SetBit(uint16_t& word, int bit, bool on) {
  word = static_cast<uint16_t>(on ? word | (1u << bit) : word & ~(1u << bit));
}

bool Bit(uint16_t word, int bit) {
  return (word >> bit) & 1u;
}

void SetBits(uint16_t& word, uint16_t bits, bool on) {
  word = static_cast<uint16_t>(on ? word | bits : word & ~bits);
}

// Words 60-61 count what the 28-bit commands reach, at most 0FFFFFFFh; a drive with 48-bit
// addressing counts them all in words 100-103.
void PutCapacity(IdentifyBlock& w, uint64_t sectors) {
  const uint64_t reach = std::min(sectors, ata::kLba28Sectors);
  w[60] = static_cast<uint16_t>(reach);
  w[61] = static_cast<uint16_t>(reach >> 16);
  if (!Bit(w[83], 10)) return;
  for (size_t i = 0; i < 4; ++i) w[100 + i] = static_cast<uint16_t>(sectors >> (16 * i));
}

// The words of one feature set as a drive that has it (with it on) or lacks it shows them.
void WriteFeature(IdentifyBlock& w, uint8_t feature, bool on) {
  switch (feature) {
    case kFeatSmart:  // with error logging and self-test
      SetBit(w[82], 0, on);
      SetBits(w[84], 0x0003, on);
      SetBit(w[85], 0, on);
      SetBits(w[87], 0x0003, on);
      break;
    case kFeatSecurity:  // supported, not enabled
      SetBit(w[82], 1, on);
      SetBit(w[85], 1, false);
      w[128] = on ? 0x0001 : 0;
      break;
    case kFeatHpa:
      SetBit(w[82], 10, on);
      SetBit(w[85], 10, on);
      break;
    case kFeatAam:  // on at the fastest level
      SetBit(w[83], 9, on);
      SetBit(w[86], 9, on);
      if (on) w[94] = 0xFEFE;
      break;
    case kFeatLba48:  // supported and enabled; the capacity words follow
      SetBit(w[83], 10, on);
      SetBit(w[86], 10, on);
      break;
  }
}

void WriteFeatures(IdentifyBlock& w, uint8_t features) {
  const uint8_t have = FeaturesInIdentify(w);
  for (uint8_t f : {kFeatSmart, kFeatSecurity, kFeatHpa, kFeatAam, kFeatLba48})
    if ((have ^ features) & f) WriteFeature(w, f, features & f);
}

IdentifyBlock BuiltWords(const DriveDescription& s) {
  IdentifyBlock w{};
  w[0] = 0x0040;
  w[1] = static_cast<uint16_t>(DefaultGeometry(s, NativeSectors(s)).cylinders);
  w[3] = static_cast<uint16_t>(*s.heads);
  w[6] = static_cast<uint16_t>(*s.sectors);
  PutText(w, 10, 10, s.serial.value_or("VS-000000"));
  PutText(w, 23, 4, s.firmware.value_or("1.0"));
  PutText(w, 27, 20, s.model.value_or("VORN SIM DRIVE"));
  w[47] = 0x8010;
  w[49] = static_cast<uint16_t>(0x0100 | (*s.capacity ? 0x0200 : 0));
  w[50] = 0x4000;
  w[51] = 0x0200;
  w[53] = 0x0007;
  w[63] = 0x0407;
  w[64] = 0x0003;
  w[65] = w[66] = w[67] = w[68] = 120;
  w[80] = 0x003E;
  w[82] = w[85] = 0x4068;
  w[83] = 0x5000;
  w[84] = w[87] = 0x4000;
  w[86] = 0x1000;
  w[88] = 0x203F;
  w[94] = 0xFE00;
  w[255] = 0x00A5;
  WriteFeatures(w, *s.features);
  // General purpose logging (READ LOG EXT) comes with SMART on a drive with 48-bit commands;
  // a dump's words say for themselves.
  const bool gpl = (*s.features & kFeatSmart) && (*s.features & kFeatLba48);
  SetBit(w[84], 5, gpl);
  SetBit(w[87], 5, gpl);
  PutCapacity(w, *s.capacity);
  return w;
}

// SET MAX moved the end of the drive: the capacity words and the default cylinders follow it.
void WriteCapacity(IdentifyBlock& w, const SimDrive& d) {
  w[1] = static_cast<uint16_t>(d.default_chs.cylinders);
  PutCapacity(w, *d.desc.capacity ? d.max_sectors : 0);
}

// Words 54-58: the current CHS translation.
void WriteTranslation(IdentifyBlock& w, const SimDrive& d) {
  const Geometry& c = d.current_chs;
  const bool valid = d.chs_valid;
  SetBit(w[53], 0, true);
  w[54] = static_cast<uint16_t>(valid ? c.cylinders : 0);
  w[55] = valid ? c.heads : 0;
  w[56] = valid ? c.sectors : 0;
  const uint32_t chs_capacity = valid ? c.cylinders * c.heads * c.sectors : 0;
  w[57] = static_cast<uint16_t>(chs_capacity);
  w[58] = static_cast<uint16_t>(chs_capacity >> 16);
}

void WriteSmart(IdentifyBlock& w, bool enabled) {
  SetBit(w[85], 0, enabled);
  // Error logging and self-test are on only while SMART is.
  w[87] = static_cast<uint16_t>(enabled ? w[87] | (w[84] & 0x0003) : w[87] & ~0x0003);
}

void WriteSecurity(IdentifyBlock& w, const SimDrive& d, bool changed) {
  if (changed) {
    SetBit(w[85], 1, d.nv.security_enabled);
    SetBit(w[128], 1, d.nv.security_enabled);
    SetBit(w[128], 8, d.nv.security_enabled && d.nv.level_maximum);
  }
  // What a power-on decides (locked when enabled, not frozen whatever a capture's host had
  // set, attempts counted afresh) and what the security commands change since.
  SetBit(w[128], 2, d.locked);
  SetBit(w[128], 3, d.frozen);
  SetBit(w[128], 4, d.attempts_expired);
}

void WriteAcoustics(IdentifyBlock& w, uint8_t level) {
  const bool on = level >= 0x80;
  SetBit(w[86], 9, on);
  w[94] = static_cast<uint16_t>((w[94] & 0xFF00) | (on ? level : 0));
}

// The integrity word is kept right only where the drive signs it with A5h.
void WriteIntegrity(IdentifyBlock& w) {
  if ((w[255] & 0xFF) != 0xA5) return;
  uint8_t sum = 0;
  for (int i = 0; i < 255; ++i) sum = static_cast<uint8_t>(sum + (w[i] & 0xFF) + (w[i] >> 8));
  sum = static_cast<uint8_t>(sum + 0xA5);
  w[255] = static_cast<uint16_t>(0x00A5 | uint8_t(-sum) << 8);
}

// A translation the drive can take at power-on: addressable, and within the drive.
bool Usable(const Geometry& g, uint64_t sectors) {
  return g.heads >= 1 && g.heads <= 16 && g.sectors >= 1 && g.sectors <= 255 && g.cylinders >= 1 &&
         uint64_t{g.cylinders} * g.heads * g.sectors <= sectors;
}

}  // namespace

void WriteBenchKeys(IdentifyBlock& w, const DriveDescription& given) {
  if (given.model) PutText(w, 27, 20, *given.model);
  if (given.serial) PutText(w, 10, 10, *given.serial);
  if (given.firmware) PutText(w, 23, 4, *given.firmware);
  if (given.cylinders) w[1] = static_cast<uint16_t>(*given.cylinders);
  if (given.heads) w[3] = static_cast<uint16_t>(*given.heads);
  if (given.sectors) w[6] = static_cast<uint16_t>(*given.sectors);
  if (given.features) WriteFeatures(w, *given.features);
  // A capacity beyond 28-bit reach brings the 48-bit words with it.
  if (given.capacity && *given.capacity > ata::kLba28Sectors) WriteFeature(w, kFeatLba48, true);
  if (given.capacity) {
    SetBit(w[49], 9, *given.capacity != 0);
    PutCapacity(w, *given.capacity);
  } else if (given.features && (*given.features & kFeatLba48) && CapacityWords48(w) == 0) {
    PutCapacity(w, CapacityInIdentify(w));  // words 100-103 from words 60-61
  }
}

uint8_t FeaturesInIdentify(const IdentifyBlock& w) {
  return static_cast<uint8_t>((Bit(w[82], 0) ? kFeatSmart : 0) |
                              (Bit(w[82], 1) ? kFeatSecurity : 0) |
                              (Bit(w[82], 10) ? kFeatHpa : 0) | (Bit(w[83], 9) ? kFeatAam : 0) |
                              (Bit(w[83], 10) ? kFeatLba48 : 0));
}

uint64_t CapacityWords48(const IdentifyBlock& w) {
  return uint64_t{w[100]} | uint64_t{w[101]} << 16 | uint64_t{w[102]} << 32 |
         uint64_t{w[103]} << 48;
}

uint64_t CapacityInIdentify(const IdentifyBlock& w) {
  const uint64_t words28 = std::min<uint64_t>(w[60] | uint32_t{w[61]} << 16, ata::kLba28Sectors);
  if (!Bit(w[83], 10)) return words28;
  return std::max(words28, std::min(CapacityWords48(w), ata::kLba48Sectors));
}

IdentifyBlock ShippedIdentify(const DriveDescription& desc) {
  if (desc.identify_words.size() != 256) return BuiltWords(desc);
  IdentifyBlock w;
  std::copy(desc.identify_words.begin(), desc.identify_words.end(), w.begin());
  return w;
}

DriveState StateInIdentify(const IdentifyBlock& w) {
  DriveState s;
  s.smart_enabled = Bit(w[82], 0) && Bit(w[85], 0);
  s.security_enabled = Bit(w[82], 1) && Bit(w[128], 1);
  s.level_maximum = s.security_enabled && Bit(w[128], 8);
  const auto level = static_cast<uint8_t>(w[94]);
  const bool aam_on = Bit(w[83], 9) && Bit(w[86], 9) && level >= 0x80 && level <= 0xFE;
  s.aam_level = aam_on ? level : 0;
  return s;
}

void AdoptIdentify(SimDrive& d) {
  d.identify_base = ShippedIdentify(d.desc);
  d.identify_state = StateInIdentify(d.identify_base);
  const IdentifyBlock& w = d.identify_base;
  // A drive starts in the translation its words name (a dump's host may have set one), when
  // it can take it; words that name none stand for the default.
  const Geometry named{w[54], w[55], w[56]};
  const bool names_one = Bit(w[53], 0);
  d.identify_chs = names_one ? named : d.default_chs;
  const bool adopt = names_one && d.max_sectors == d.native_sectors && Usable(named, d.max_sectors);
  d.current_chs = adopt ? named : d.default_chs;
}

std::array<uint16_t, 256> IdentifyWords(const SimDrive& d) {
  IdentifyBlock w = d.identify_base;
  const uint8_t f = *d.desc.features;
  const DriveState& was = d.identify_state;
  if (d.max_sectors != d.native_sectors) WriteCapacity(w, d);
  if (!d.chs_valid || !(d.current_chs == d.identify_chs)) WriteTranslation(w, d);
  if ((f & kFeatSmart) && d.nv.smart_enabled != was.smart_enabled)
    WriteSmart(w, d.nv.smart_enabled);
  if (f & kFeatSecurity)
    WriteSecurity(
        w, d,
        d.nv.security_enabled != was.security_enabled || d.nv.level_maximum != was.level_maximum);
  if ((f & kFeatAam) && d.nv.aam_level != was.aam_level) WriteAcoustics(w, d.nv.aam_level);
  WriteIntegrity(w);
  return w;
}

void CmdIdentify(SimDrive& d) {
  d.buf = IdentifyWords(d);
  d.BusyThen(kIdentifyUs, [](SimDrive& x) {
    x.drdy = true;
    x.OfferData([](SimDrive&) {});
  });
}

}  // namespace vorn::sim
