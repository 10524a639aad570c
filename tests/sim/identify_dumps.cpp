// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/identify_dumps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "support/identify_dump.h"

namespace vorn::sim::testing {
namespace {

// A drive of about 2008: LBA, DMA, SMART on, security supported, AAM on at FEh.
std::array<uint16_t, 256> ModernDrive() {
  // Most corner cases below start from this array and alter a few words, so changing a value here
  // moves all of those along with it.
  auto w = test::MakeIdentify({.model = "CORNER CASE DRIVE",
                               .serial = "CC-0001",
                               .firmware = "9.9",
                               .capacity = 2'000'000,
                               .w49 = 0x2F00,
                               .w53 = 0x0007,
                               .w63 = 0x0407,
                               .w82 = 0x746B,
                               .w83 = 0x7F09,
                               .w84 = 0x6163,
                               .w85 = 0x7469,
                               .w87 = 0x6163,
                               .w88 = 0x203F,
                               .w94 = 0x80FE,
                               .w128 = 0x0021});
  w[54] = 1984;  // the translation the capturing host had set: 1984 x 16 x 63
  w[55] = 16;
  w[56] = 63;
  // The product is stored low half first: 1984 x 16 x 63 = 1,999,872 = 1E8400h, so word 57 holds
  // 8400h and word 58 holds 001Eh. The 128 sectors left of the 2,000,000 do not fill a cylinder.
  w[57] = static_cast<uint16_t>(1984u * 16 * 63);
  w[58] = static_cast<uint16_t>((1984u * 16 * 63) >> 16);
  w[86] = 0xBE09;
  return w;
}

// The array comes by value, so signing touches the copy and not the caller's words. Pass false
// when word 255 itself is what the case is about, or it would be overwritten.
NamedDump Corner(std::string name, std::array<uint16_t, 256> w, bool sign = true) {
  if (sign) SignDump(w);
  return {std::move(name), w};
}

}  // namespace

void SignDump(std::array<uint16_t, 256>& w) {
  // The signature goes in first with a zero checksum byte: it counts in the sum, and an old
  // checksum must not.
  w[255] = 0x00A5;
  uint8_t sum = 0;
  for (uint16_t x : w) sum = static_cast<uint8_t>(sum + (x & 0xFF) + (x >> 8));
  // The two's complement brings the total to zero modulo 256: a sum of 30h gives D0h in the high
  // byte.
  w[255] = static_cast<uint16_t>(0x00A5 | uint8_t(-sum) << 8);
}

std::vector<NamedDump> CornerCaseDumps() {
  std::vector<NamedDump> dumps;
  // The array is refilled before each case, so the edits of one never leak into the next.
  auto w = ModernDrive();
  dumps.push_back(Corner("modern", w));
  w = ModernDrive();
  w[85] &= ~0x0001;  // SMART off, the log and self-test bits as the drive left them
  dumps.push_back(Corner("smart_off", w));
  w = ModernDrive();
  w[85] &= ~0x0001;
  // Unlike the case before, the log and self-test bits of word 87 go out together with SMART.
  w[87] &= ~0x0003;
  dumps.push_back(Corner("smart_off_logs_off", w));
  w = ModernDrive();
  w[85] |= 0x0002;
  w[128] = 0x012B;  // enabled, frozen, level maximum
  dumps.push_back(Corner("security_maximum_frozen", w));
  w = ModernDrive();
  w[85] |= 0x0002;
  w[128] = 0x0023;  // enabled, level high
  dumps.push_back(Corner("security_high", w));
  w = ModernDrive();
  w[94] = 0xFE90;  // a quiet level
  dumps.push_back(Corner("aam_quiet", w));
  w = ModernDrive();
  w[86] &= ~0x0200;  // supported, off
  w[94] = 0xFE00;
  dumps.push_back(Corner("aam_off", w));
  w = ModernDrive();
  // 2F00h without bit 9.
  w[49] = 0x2D00;  // a capacity in words 60-61 but no LBA bit
  dumps.push_back(Corner("capacity_without_lba_bit", w));
  w = ModernDrive();
  w[1] = w[3] = w[6] = 0;  // obsolete geometry words left at zero
  // Bit 0 clear says that words 54-58 are not valid, which agrees with the zeros put there.
  w[53] = 0x0006;
  w[54] = w[55] = w[56] = w[57] = w[58] = 0;
  dumps.push_back(Corner("zero_geometry", w));
  w = ModernDrive();
  w[1] = 65535;
  w[3] = 255;
  w[6] = 255;
  w[53] = 0x0006;
  w[54] = w[55] = w[56] = w[57] = w[58] = 0;
  dumps.push_back(Corner("absurd_geometry", w));
  w = test::MakeIdentify({.model = "OLD CHS DRIVE",
                          .cylinders = 989,
                          .heads = 12,
                          .sectors = 35,
                          .w53 = 0x0001,
                          .w82 = 0x0000});
  w[54] = 989;
  w[55] = 12;
  w[56] = 35;
  // 989 x 12 x 35 = 415,380 = 65694h: 5694h in word 57 and 6 in word 58.
  w[57] = static_cast<uint16_t>(989u * 12 * 35);
  w[58] = static_cast<uint16_t>((989u * 12 * 35) >> 16);
  dumps.push_back(Corner("chs_only", w));
  w = ModernDrive();
  w[255] = 0x0000;  // an old drive that signs nothing
  dumps.push_back(Corner("unsigned", w, false));
  w = ModernDrive();
  SignDump(w);
  // The flip stays in the high byte, so the A5h signature remains while the sum is no longer zero.
  // Signing again in Corner would repair it, hence the false.
  w[255] ^= 0x1100;  // signed with a wrong sum
  dumps.push_back(Corner("wrong_checksum", w, false));
  return dumps;
}

std::array<uint16_t, 256> CornerCaseDump(const std::string& name) {
  for (const NamedDump& d : CornerCaseDumps())
    if (d.name == name) return d.words;
  // The failure is not fatal: the caller goes on with 256 zero words.
  ADD_FAILURE() << "no corner case " << name;
  return {};
}

std::vector<NamedDump> DumpsToPresent() {
  std::vector<NamedDump> dumps;
  // Without a dump directory the list holds just the corner cases, and a name whose file yields no
  // words is passed over.
  if (const auto dir = test::IdentifyDumpDir())
    for (const std::string& name : test::IdentifyDumpNames())
      if (const auto words = test::LoadIdentifyHex(*dir / (name + ".hex")))
        dumps.push_back({name, *words});
  for (NamedDump& d : CornerCaseDumps()) dumps.push_back(std::move(d));
  return dumps;
}

void WriteHexDump(const std::filesystem::path& file, const std::array<uint16_t, 256>& words) {
  std::ofstream hex(file);
  for (size_t i = 0; i < 256; ++i) {
    // Four digits and the terminating zero fit with room to spare.
    char b[8];
    std::snprintf(b, sizeof b, "%04x", words[i]);
    hex << b << (i % 8 == 7 ? '\n' : ' ');
  }
}

}  // namespace vorn::sim::testing
