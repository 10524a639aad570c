// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/smart_logs.h"

#include <cstdio>

namespace vorn {
namespace {

// Turns raw 512-byte SMART log pages into lists of entries, and the coded bytes of those entries
// into display text. The four log decoders share one scheme: read the 1-based index of the newest
// entry, walk backwards round the ring from it, and stop at the first all-zero entry, so results
// come newest first. An index of zero or past the ring yields the header fields with no entries.
// The text functions then take single fields of a decoded entry. No state is kept between calls.
constexpr size_t kErrorEntries = 5, kErrorEntrySize = 90, kFailingCommandAt = 48, kErrorDataAt = 60;
constexpr size_t kSelfTestEntries = 21, kSelfTestEntrySize = 24;
// The extended logs: a 4-byte header on each page, then the entries.
constexpr size_t kExtErrorEntries = 4, kExtErrorEntrySize = 124, kExtErrorDataAt = 90;
// Entries must end inside their page: 4 + 4 * 124 = 500, where the error count begins, and 4 + 19
// * 26 = 498.
constexpr size_t kExtCommandSize = 18, kExtSelfTestEntries = 19, kExtSelfTestEntrySize = 26;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened to unsigned first, so a value of 80h or more does not shift into the
  // sign bit of an int.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

uint64_t Le48(const uint8_t* p) {
  uint64_t v = 0;
  // Goes from the highest byte down, so p[0] ends up lowest.
  for (int i = 5; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// An extended register image: each byte's low and high-order halves side by side, LBA bytes
// 0, 3, 1, 4, 2, 5 in that order.
uint64_t InterleavedLba(const uint8_t* p) {
  // Puts the bytes back in ascending order for Le48: 78 12 56 00 34 00 becomes 78 56 34 12 00 00,
  // which is LBA 12345678h.
  const uint8_t bytes[6] = {p[0], p[2], p[4], p[1], p[3], p[5]};
  return Le48(bytes);
}

// Entry `number` (1-based over every page) of a log of `per_page` entries of `size` bytes.
const uint8_t* ExtEntry(std::span<const SmartSector> pages, size_t number, size_t per_page,
                        size_t size) {
  // The number must be at least 1, as 0 would wrap, and no more than the entries all pages hold.
  // With 4 entries a page, number 5 gives n = 4: page 1, offset 4.
  const size_t n = number - 1;
  return &pages[n / per_page][4 + n % per_page * size];
}

std::string Hex2(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace

// The index names the newest structure (1-based); the ones before it, going round the ring,
// are older. Unused structures are all zero.
ErrorLog DecodeErrorLog(const SmartSector& s) {
  ErrorLog log;
  log.version = s[0];
  log.count = Le16(&s[452]);
  // The index is checked before use because it comes from the drive and selects the offset read
  // below.
  const uint8_t index = s[1];
  if (index == 0 || index > kErrorEntries) return log;
  // The drive's count can exceed the five places kept, so both limits apply.
  for (size_t age = 0; age < kErrorEntries && age < log.count; ++age) {
    // Adding the ring size before subtracting the age keeps the unsigned value from wrapping. With
    // index 2 the places visited are 1, 0, 4, 3, 2.
    const size_t place = (index - 1 + kErrorEntries - age) % kErrorEntries;
    const uint8_t* e = &s[2 + place * kErrorEntrySize];
    if (AllZero(e, kErrorEntrySize)) break;
    const uint8_t* c = e + kFailingCommandAt;
    const uint8_t* r = e + kErrorDataAt;
    // The address registers are packed the same way for both forms: sector number in bits 0-7,
    // cylinder in 8-23, head in 24-27. ErrorAddress relies on this layout to take a CHS address
    // apart again.
    log.entries.push_back(
        {.command = c[7],
         .features = c[1],
         .count = c[2],
         .error = r[1],
         .status = r[7],
         .state = r[27],
         .lba = static_cast<uint32_t>(r[3] | r[4] << 8 | r[5] << 16 | (r[6] & 0x0F) << 24),
         .chs = !(r[6] & 0x40),
         .hours = Le16(r + 28),
         .timestamp = Le32(c + 8)});
  }
  return log;
}

SelfTestLog DecodeSelfTestLog(const SmartSector& s) {
  SelfTestLog log;
  log.revision = Le16(&s[0]);
  const uint8_t index = s[508];
  if (index == 0 || index > kSelfTestEntries) return log;
  // This log has no count to limit the walk, so only the ring size and an all-zero entry end it.
  // The last place ends at byte 2 + 21 * 24 = 506, before the index at 508.
  for (size_t age = 0; age < kSelfTestEntries; ++age) {
    const size_t place = (index - 1 + kSelfTestEntries - age) % kSelfTestEntries;
    const uint8_t* e = &s[2 + place * kSelfTestEntrySize];
    if (AllZero(e, kSelfTestEntrySize)) break;
    log.entries.push_back({.subcommand = e[0],
                           .status = e[1],
                           .hours = Le16(e + 2),
                           .checkpoint = e[4],
                           .failing_lba = Le32(e + 5)});
  }
  return log;
}

ErrorLog DecodeExtErrorLog(std::span<const SmartSector> pages) {
  ErrorLog log;
  if (pages.empty()) return log;
  log.version = pages[0][0];
  log.count = Le16(&pages[0][500]);
  // The ring spans the pages passed in, so they must be the whole log: with fewer, the index can
  // fall outside and no entries are returned.
  const size_t places = pages.size() * kExtErrorEntries;
  const uint16_t index = Le16(&pages[0][2]);
  if (index == 0 || index > places) return log;
  for (size_t age = 0; age < places && age < log.count; ++age) {
    // Steps back across page borders. With two pages and index 1, the numbers run 1, 8, 7 and so
    // on, number 8 being the last entry of page 1.
    const size_t number = (index - 1 + places - age) % places + 1;
    const uint8_t* e = ExtEntry(pages, number, kExtErrorEntries, kExtErrorEntrySize);
    if (AllZero(e, kExtErrorEntrySize)) break;
    // Skips four command structures to reach the fifth, the one that failed.
    const uint8_t* c = e + 4 * kExtCommandSize;
    const uint8_t* r = e + kExtErrorDataAt;
    log.entries.push_back({.command = c[12],
                           .features = c[1],
                           .count = c[3],
                           .error = r[1],
                           .status = r[11],
                           .state = r[31],
                           .lba = InterleavedLba(r + 4),
                           .chs = false,
                           .hours = Le16(r + 32),
                           .timestamp = Le32(c + 14)});
  }
  return log;
}

SelfTestLog DecodeExtSelfTestLog(std::span<const SmartSector> pages) {
  SelfTestLog log;
  if (pages.empty()) return log;
  log.revision = pages[0][0];
  const size_t places = pages.size() * kExtSelfTestEntries;
  const uint16_t index = Le16(&pages[0][2]);
  if (index == 0 || index > places) return log;
  for (size_t age = 0; age < places; ++age) {
    // Same walk as in the extended error log, but with 19 entries a page: for two pages and index
    // 20, the newest is the first entry of page 1.
    const size_t number = (index - 1 + places - age) % places + 1;
    const uint8_t* e = ExtEntry(pages, number, kExtSelfTestEntries, kExtSelfTestEntrySize);
    if (AllZero(e, kExtSelfTestEntrySize)) break;
    log.entries.push_back({.subcommand = e[0],
                           .status = e[1],
                           .hours = Le16(e + 2),
                           .checkpoint = e[4],
                           .failing_lba = Le48(e + 5)});
  }
  return log;
}

uint16_t LogPages(const SmartSector& directory, uint8_t address) {
  // Each address has a 16-bit word at twice its value, so address 255 reads bytes 510 and 511, the
  // last of the sector. Address 0 is the directory itself and gives 0 whatever its word holds.
  return address == 0 ? 0 : Le16(&directory[2 * size_t{address}]);
}

std::string ErrorAddress(const LoggedError& e) {
  if (!e.chs) return std::to_string(e.lba);
  // Undoes the register packing of DecodeErrorLog: 03012C05h gives cylinder 012Ch, head 3 and
  // sector 5, printed as "300/3/5".
  return std::to_string(e.lba >> 8 & 0xFFFF) + "/" + std::to_string(e.lba >> 24) + "/" +
         std::to_string(e.lba & 0xFF);
}

std::string CommandName(uint8_t opcode) {
  switch (opcode) {
    case 0x20:
    case 0x21:
      return "READ SECTORS";
    case 0x24:
      return "READ SECTORS EXT";
    case 0x25:
      return "READ DMA EXT";
    case 0x2F:
      return "READ LOG EXT";
    case 0x30:
    case 0x31:
      return "WRITE SECTORS";
    case 0x34:
      return "WRITE SECTORS EXT";
    case 0x35:
      return "WRITE DMA EXT";
    case 0x40:
    case 0x41:
      return "READ VERIFY";
    case 0x42:
      return "READ VERIFY EXT";
    case 0x60:
      return "READ FPDMA";
    case 0x61:
      return "WRITE FPDMA";
    case 0xB0:
      return "SMART";
    case 0xC4:
      return "READ MULTIPLE";
    case 0xC5:
      return "WRITE MULTIPLE";
    case 0xC8:
    case 0xC9:
      return "READ DMA";
    case 0xCA:
    case 0xCB:
      return "WRITE DMA";
    case 0xE7:
      return "FLUSH CACHE";
    case 0xEA:
      return "FLUSH CACHE EXT";
    case 0xEC:
      return "IDENTIFY";
    case 0xEF:
      return "SET FEATURES";
    case 0xF9:
      return "SET MAX";
    default:
      return "CMD " + Hex2(opcode) + "h";
  }
}

std::string ErrorBitNames(uint8_t error) {
  static constexpr struct {
    uint8_t bit;
    const char* name;
  } kBits[] = {{0x80, "ICRC"}, {0x40, "UNC"},  {0x20, "MC"},    {0x10, "IDNF"},
               {0x08, "MCR"},  {0x04, "ABRT"}, {0x02, "TK0NF"}, {0x01, "AMNF"}};
  std::string names;
  // The table runs from the top bit down and covers all eight, so 84h gives "ICRC ABRT" and only
  // zero leaves the string empty.
  for (const auto& b : kBits) {
    if (!(error & b.bit)) continue;
    if (!names.empty()) names += ' ';
    names += b.name;
  }
  return names.empty() ? "-" : names;
}

std::string SelfTestName(uint8_t subcommand) {
  switch (subcommand) {
    case 0:
      return "Off-line";
    case 1:
      return "Short";
    case 2:
      return "Extended";
    case 3:
      return "Conveyance";
    case 4:
      return "Selective";
    // The captive forms are the same tests with bit 7 set: 129 is 128 + 1, the short test.
    case 129:
      return "Short (captive)";
    case 130:
      return "Extended (captive)";
    case 131:
      return "Conveyance (captive)";
    case 132:
      return "Selective (captive)";
    default:
      return "Vendor " + std::to_string(subcommand);
  }
}

std::string SelfTestResult(uint8_t status) {
  // The low four bits are dropped, so F3h and F0h both read as in progress; results 9 to 14 are
  // shown by number.
  switch (status >> 4) {
    case 0:
      return "Completed";
    case 1:
      return "Aborted by host";
    case 2:
      return "Interrupted (reset)";
    case 3:
      return "Fatal error";
    case 4:
      return "Failed: unknown";
    case 5:
      return "Failed: electrical";
    case 6:
      return "Failed: servo/seek";
    case 7:
      return "Failed: read";
    case 8:
      return "Failed: handling";
    case 15:
      return "In progress";
    default:
      return "Code " + std::to_string(status >> 4);
  }
}

}  // namespace vorn
