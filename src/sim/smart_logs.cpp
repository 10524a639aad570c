// SPDX-License-Identifier: GPL-2.0-or-later
// The SMART logs a drive keeps in its reserved area: the summary error log (address 01h) with
// the five most recent errors and the count of all, and the self-test log (06h) with the 21
// most recent self-tests. Entries are stored as the log's own data structures, so reading a
// log only places them in their ring.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

constexpr size_t kErrorEntries = 5, kSelfTestEntries = 21;
constexpr size_t kCommandBytes = 12, kErrorDataAt = 60;
constexpr uint8_t kStateActiveIdle = 0x03;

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
