// IDENTIFY DEVICE: the drive's 256 words, from its description or from a real drive's
// dump, with the words that follow the drive's state brought up to date.
#include <algorithm>
#include <string_view>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

void PutText(std::array<uint16_t, 256>& w, int first, int words, std::string_view text) {
  for (int i = 0; i < words; ++i) {
    const size_t k = static_cast<size_t>(2 * i);
    const uint8_t hi = k < text.size() ? static_cast<uint8_t>(text[k]) : ' ';
    const uint8_t lo = k + 1 < text.size() ? static_cast<uint8_t>(text[k + 1]) : ' ';
    w[static_cast<size_t>(first + i)] = static_cast<uint16_t>(hi << 8 | lo);
  }
}

void SetBit(uint16_t& word, int bit, bool on) {
  word = static_cast<uint16_t>(on ? word | (1u << bit) : word & ~(1u << bit));
}

// Words a drive of this description would report before any state is applied.
std::array<uint16_t, 256> BuiltWords(const DriveDescription& s) {
  std::array<uint16_t, 256> w{};
  const uint8_t f = *s.features;
  const bool lba = *s.capacity != 0;
  w[0] = 0x0040;
  w[3] = static_cast<uint16_t>(*s.heads);
  w[6] = static_cast<uint16_t>(*s.sectors);
  PutText(w, 10, 10, s.serial);
  PutText(w, 23, 4, s.firmware);
  PutText(w, 27, 20, s.model);
  w[47] = 0x8010;
  w[49] = static_cast<uint16_t>(0x0100 | (lba ? 0x0200 : 0));
  w[50] = 0x4000;
  w[51] = 0x0200;
  w[53] = 0x0007;
  w[63] = 0x0407;
  w[64] = 0x0003;
  w[65] = w[66] = w[67] = w[68] = 120;
  w[80] = 0x003E;
  w[82] = static_cast<uint16_t>(0x4068 | (f & kFeatSmart ? 0x0001 : 0) |
                                (f & kFeatSecurity ? 0x0002 : 0) | (f & kFeatHpa ? 0x0400 : 0));
  w[83] = static_cast<uint16_t>(0x5000 | (f & kFeatAam ? 0x0200 : 0));
  w[84] = static_cast<uint16_t>(0x4000 | (f & kFeatSmart ? 0x0003 : 0));
  w[85] = static_cast<uint16_t>(w[82] & ~0x0003);
  w[86] = 0x1000;
  w[87] = w[84];
  w[88] = 0x203F;
  w[94] = 0xFE00;
  w[128] = f & kFeatSecurity ? 0x0001 : 0;
  w[255] = 0x00A5;
  return w;
}

}  // namespace

std::array<uint16_t, 256> IdentifyWords(const SimDrive& d) {
  std::array<uint16_t, 256> w{};
  if (d.desc.identify_words.size() == 256)
    std::copy(d.desc.identify_words.begin(), d.desc.identify_words.end(), w.begin());
  else
    w = BuiltWords(d.desc);
  const uint8_t f = *d.desc.features;
  const Geometry& g = d.default_chs;
  w[1] = static_cast<uint16_t>(g.cylinders);
  w[3] = static_cast<uint16_t>(*d.desc.heads);
  w[6] = static_cast<uint16_t>(*d.desc.sectors);
  SetBit(w[49], 9, *d.desc.capacity != 0);
  SetBit(w[53], 0, true);
  const Geometry& c = d.current_chs;
  const bool valid = d.chs_valid;
  w[54] = static_cast<uint16_t>(valid ? c.cylinders : 0);
  w[55] = valid ? c.heads : 0;
  w[56] = valid ? c.sectors : 0;
  const uint32_t chs_capacity = valid ? c.cylinders * c.heads * c.sectors : 0;
  w[57] = static_cast<uint16_t>(chs_capacity);
  w[58] = static_cast<uint16_t>(chs_capacity >> 16);
  const uint32_t user = *d.desc.capacity ? d.max_sectors : 0;
  w[60] = static_cast<uint16_t>(user);
  w[61] = static_cast<uint16_t>(user >> 16);
  SetBit(w[85], 0, (f & kFeatSmart) && d.nv.smart_enabled);
  // Error logging and self-test are on only while SMART is.
  if (!d.nv.smart_enabled) w[87] = static_cast<uint16_t>(w[87] & ~0x0003);
  SetBit(w[85], 1, (f & kFeatSecurity) && d.nv.security_enabled);
  SetBit(w[85], 10, f & kFeatHpa);
  const bool aam_on = (f & kFeatAam) && d.nv.aam_level >= 0x80;
  SetBit(w[86], 9, aam_on);
  if (f & kFeatAam) w[94] = static_cast<uint16_t>((w[94] & 0xFF00) | (aam_on ? d.nv.aam_level : 0));
  if (f & kFeatSecurity) {
    SetBit(w[128], 0, true);
    SetBit(w[128], 1, d.nv.security_enabled);
    SetBit(w[128], 2, d.locked);
    SetBit(w[128], 3, false);
    SetBit(w[128], 4, d.attempts_expired);
    SetBit(w[128], 8, d.nv.security_enabled && d.nv.level_maximum);
  }
  // The integrity word is kept right only where the drive signs it with A5h.
  if ((w[255] & 0xFF) == 0xA5) {
    uint8_t sum = 0;
    for (int i = 0; i < 255; ++i) sum = static_cast<uint8_t>(sum + (w[i] & 0xFF) + (w[i] >> 8));
    sum = static_cast<uint8_t>(sum + 0xA5);
    w[255] = static_cast<uint16_t>(0x00A5 | uint8_t(-sum) << 8);
  }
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
