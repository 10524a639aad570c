// SPDX-License-Identifier: GPL-2.0-or-later
// The SMART logs a drive keeps in its reserved area: the summary error log (address 01h) with
// the five most recent errors and the count of all, and the self-test log (06h) with the 21
// most recent self-tests. Entries are stored as the log's own data structures, so reading a
// log only places them in their ring. A drive with 48-bit addressing also shows them in the
// extended logs (03h, 07h): the high-order address bytes are kept in each entry's
// vendor-specific bytes, which the summary logs leave to the vendor.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

constexpr size_t kErrorEntries = 5, kSelfTestEntries = 21;
constexpr size_t kCommandBytes = 12, kErrorDataAt = 60;
constexpr uint8_t kStateActiveIdle = 0x03;
// Where an entry keeps what only the extended logs show: the error's LBA 47:24 (error data
// structure bytes 8-10, extended error information) and a self-test's whole failing LBA
// (descriptor bytes 9-14).
constexpr size_t kErrorHighLbaAt = kErrorDataAt + 8, kSelfTestLba48At = 9;
constexpr size_t kExtCommandBytes = 18, kExtErrorDataAt = 90, kExtErrorEntry = 124;
constexpr size_t kExtSelfTestEntry = 26;

void Put16(LogSector& s, size_t at, uint32_t v) {
  s[at] = static_cast<uint8_t>(v);
  s[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Checksum(LogSector& s) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + s[i]);
  s[511] = static_cast<uint8_t>(-sum);
}

uint16_t Hours(const SimDrive& d) {
  return static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, d.PowerOnSeconds(d.event_us) / 3600));
}

// The entries, oldest first, from the ring's first place; the log's index names the newest.
// The drive keeps no more entries than the ring holds.
template <size_t N>
uint8_t PlaceRing(LogSector& s, size_t first, const std::vector<std::array<uint8_t, N>>& entries) {
  for (size_t k = 0; k < entries.size(); ++k)
    std::copy(entries[k].begin(), entries[k].end(), s.begin() + first + k * N);
  return static_cast<uint8_t>(entries.size());
}

}  // namespace

void LogCommandError(SimDrive& d, const TaskRegisters& issued) {
  ErrorLogEntry e{};
  // The fifth command structure is the failing command; the drive keeps no history before it.
  uint8_t* c = &e[4 * kCommandBytes];
  c[0] = 0x02;  // device control as the host left it: nIEN
  c[1] = issued.features;
  c[2] = issued.count;
  c[3] = issued.sector;
  c[4] = issued.cyl_lo;
  c[5] = issued.cyl_hi;
  c[6] = issued.dev_head;
  c[7] = d.opcode;
  Put32(c + 8, static_cast<uint32_t>((d.event_us - std::min(d.event_us, d.powered_on_us)) / 1000));
  uint8_t* r = &e[kErrorDataAt];
  r[1] = d.pending_error;
  r[2] = d.regs.count;
  r[3] = d.regs.sector;
  r[4] = d.regs.cyl_lo;
  r[5] = d.regs.cyl_hi;
  r[6] = d.regs.dev_head;
  r[7] = ata::kStatusDrdy | ata::kStatusDsc | ata::kStatusErr;
  r[27] = kStateActiveIdle;
  if (d.ext) {
    e[kErrorHighLbaAt] = d.regs.sector_hob;
    e[kErrorHighLbaAt + 1] = d.regs.cyl_lo_hob;
    e[kErrorHighLbaAt + 2] = d.regs.cyl_hi_hob;
  }
  const uint16_t hours = Hours(d);
  r[28] = static_cast<uint8_t>(hours);
  r[29] = static_cast<uint8_t>(hours >> 8);
  d.nv.error_log.push_back(e);
  if (d.nv.error_log.size() > kErrorEntries) d.nv.error_log.erase(d.nv.error_log.begin());
  if (d.nv.error_count < 0xFFFF) ++d.nv.error_count;
  // Kept with the drive's next save, as its counters are: a drive that was only read never
  // creates a state file.
}

void LogSelfTest(SimDrive& d, uint8_t subcommand, uint8_t status, std::optional<uint64_t> failing) {
  SelfTestLogEntry e{};
  e[0] = subcommand;
  e[1] = status;
  const uint16_t hours = Hours(d);
  e[2] = static_cast<uint8_t>(hours);
  e[3] = static_cast<uint8_t>(hours >> 8);
  const uint32_t lba =
      failing ? static_cast<uint32_t>(std::min<uint64_t>(*failing, 0x0FFFFFFF)) : 0xFFFFFFFF;
  Put32(&e[5], lba);
  if (failing)
    for (size_t i = 0; i < 6; ++i)
      e[kSelfTestLba48At + i] = static_cast<uint8_t>(*failing >> (8 * i));
  d.nv.self_test_log.push_back(e);
  if (d.nv.self_test_log.size() > kSelfTestEntries)
    d.nv.self_test_log.erase(d.nv.self_test_log.begin());
}

LogSector SummaryErrorLog(const SimDrive& d) {
  LogSector s{};
  s[0] = 0x01;
  s[1] = PlaceRing(s, 2, d.nv.error_log);
  Put16(s, 452, d.nv.error_count);
  Checksum(s);
  return s;
}

LogSector SelfTestLog(const SimDrive& d) {
  LogSector s{};
  Put16(s, 0, 0x0001);
  s[508] = PlaceRing(s, 2, d.nv.self_test_log);
  Checksum(s);
  return s;
}

}  // namespace vorn::sim

namespace vorn::sim {
namespace {

// An extended register image: the low byte, then the high-order byte, of each register.
void PutExtLba(uint8_t* p, uint64_t lba) {
  for (size_t i = 0; i < 3; ++i) {
    p[2 * i] = static_cast<uint8_t>(lba >> (8 * i));
    p[2 * i + 1] = static_cast<uint8_t>(lba >> (8 * (i + 3)));
  }
}

uint64_t LbaOf(const uint8_t* r, bool high) {
  uint64_t lba = r[3] | r[4] << 8 | r[5] << 16 | uint64_t{r[6] & 0x0Fu} << 24;
  if (high)
    lba = (lba & 0xFFFFFF) | uint64_t{r[8]} << 24 | uint64_t{r[9]} << 32 | uint64_t{r[10]} << 40;
  return lba;
}

}  // namespace

LogSector ExtErrorLog(const SimDrive& d) {
  LogSector s{};
  s[0] = 0x01;
  const auto& log = d.nv.error_log;
  // The ring of four holds the newest four; the oldest of five goes.
  const size_t skip = log.size() > 4 ? log.size() - 4 : 0;
  for (size_t k = skip; k < log.size(); ++k) {
    const ErrorLogEntry& old = log[k];
    uint8_t* e = &s[4 + (k - skip) * kExtErrorEntry];
    const uint8_t* oc = &old[4 * kCommandBytes];
    const uint8_t* r = &old[kErrorDataAt];
    const bool ext = ata::IsExtCommand(oc[7]);
    uint8_t* c = e + 4 * kExtCommandBytes;
    c[0] = oc[0];
    c[1] = oc[1];
    c[3] = oc[2];
    PutExtLba(c + 5, uint64_t{oc[3]} | oc[4] << 8 | oc[5] << 16);
    c[11] = oc[6];
    c[12] = oc[7];
    std::copy(oc + 8, oc + 12, c + 14);
    uint8_t* x = e + kExtErrorDataAt;
    x[1] = r[1];
    x[2] = r[2];
    PutExtLba(x + 4, LbaOf(r, ext));
    x[10] = r[6];
    x[11] = r[7];
    x[31] = r[27];
    x[32] = r[28];
    x[33] = r[29];
  }
  Put16(s, 2, static_cast<uint32_t>(log.size() - skip));
  Put16(s, 500, d.nv.error_count);
  Checksum(s);
  return s;
}

LogSector ExtSelfTestLog(const SimDrive& d) {
  LogSector s{};
  s[0] = 0x01;
  const auto& log = d.nv.self_test_log;
  const size_t skip = log.size() > 19 ? log.size() - 19 : 0;
  for (size_t k = skip; k < log.size(); ++k) {
    const SelfTestLogEntry& old = log[k];
    uint8_t* e = &s[4 + (k - skip) * kExtSelfTestEntry];
    std::copy(old.begin(), old.begin() + 5, e);
    const uint32_t lba32 =
        static_cast<uint32_t>(old[5] | old[6] << 8 | old[7] << 16 | uint32_t{old[8]} << 24);
    uint64_t lba = 0;
    for (size_t i = 0; i < 6; ++i) lba |= uint64_t{old[kSelfTestLba48At + i]} << (8 * i);
    if (lba32 == 0xFFFFFFFF)
      lba = 0xFFFFFFFFFFFF;
    else if (lba == 0)
      lba = lba32;  // kept before the whole LBA was
    for (size_t i = 0; i < 6; ++i) e[5 + i] = static_cast<uint8_t>(lba >> (8 * i));
  }
  Put16(s, 2, static_cast<uint32_t>(log.size() - skip));
  Checksum(s);
  return s;
}

// One page each for the logs the drive keeps; the extended ones only with 48-bit addressing.
LogSector LogDirectory(const SimDrive& d) {
  LogSector s{};
  Put16(s, 0, 0x0001);
  // Each log's page count is the word at its address.
  s[size_t{2} * 0x01] = s[size_t{2} * 0x06] = 1;
  if (d.lba48) s[size_t{2} * 0x03] = s[size_t{2} * 0x07] = 1;
  return s;
}

}  // namespace vorn::sim
