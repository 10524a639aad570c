// SPDX-License-Identifier: GPL-2.0-or-later
// SMART: enable, disable, attribute autosave, off-line immediate with background and
// captive self-tests that run in time, RETURN STATUS, READ LOG, and the READ DATA and READ
// THRESHOLDS sectors, either generated or a real drive's.
#include <algorithm>
#include <optional>
#include <vector>

#include "sim/commands.h"

namespace vorn::sim {
namespace {

constexpr uint64_t kOfflineUs = 30'000'000;
constexpr uint64_t kShortTestUs = 90'000'000;
constexpr uint8_t kSelfTestReadFailure = 0x70;

bool HasSmart(const SimDrive& d) {
  return *d.desc.features & kFeatSmart;
}

uint64_t ExtendedTestUs(const SimDrive& d) {
  const double mb_per_s = (d.desc.mb_outer + d.desc.mb_inner) / 2;
  return static_cast<uint64_t>(double(d.native_sectors) * 512.0 / mb_per_s) + kShortTestUs;
}

uint64_t TestUs(const SimDrive& d, uint8_t kind) {
  return kind == 0 ? kOfflineUs : kind == 1 ? kShortTestUs : ExtendedTestUs(d);
}

uint8_t Minutes(uint64_t us) {
  return static_cast<uint8_t>(std::min<uint64_t>(255, (us + 59'999'999) / 60'000'000));
}

constexpr uint64_t kShortTestSectors = 16384;

// The lowest sector below `limit` that a read fails on now.
std::optional<uint64_t> FirstFailingBelow(const SimDrive& d, uint64_t limit) {
  std::optional<uint64_t> first;
  for (const DefectDescription& e : d.desc.defects) {
    const uint64_t end = std::min(e.lba + e.count, first.value_or(limit));
    for (uint64_t s = e.lba; e.error && s < end; ++s)
      if (SectorError(d, s)) {
        first = s;
        break;
      }
  }
  return first;
}

struct TestOutcome {
  uint8_t status = 0;  // byte 363's form
  std::optional<uint64_t> failing;
};

// A self-test reads the surface and stops at the first sector it cannot read: the short test
// the first 16384 sectors, the extended test all of them.
TestOutcome OutcomeOf(const SimDrive& d, uint8_t kind) {
  if (kind == 0) return {};
  const uint64_t limit =
      kind == 1 ? std::min(d.native_sectors, kShortTestSectors) : d.native_sectors;
  const std::optional<uint64_t> bad = FirstFailingBelow(d, limit);
  if (!bad) return {};
  const uint64_t tenths_done = *bad * 10 / limit;
  return {static_cast<uint8_t>(kSelfTestReadFailure | (9 - std::min<uint64_t>(9, tenths_done))),
          bad};
}

// Byte 362's bit 7 (automatic collection on) is a setting, not part of the outcome.
void SetOfflineStatus(SimDrive& d, uint8_t code) {
  d.nv.offline_status = static_cast<uint8_t>((d.nv.offline_status & 0x80) | code);
}

// The sector number register of the test as the self-test log keeps it.
uint8_t SubcommandOf(const SelfTest& t) {
  return static_cast<uint8_t>(t.kind | (t.captive ? 0x80 : 0));
}

void Record(SimDrive& d, const TestOutcome& outcome) {
  if (d.test.kind == 0) return SetOfflineStatus(d, 0x02);
  d.nv.self_test_status = outcome.status;
  LogSelfTest(d, SubcommandOf(d.test), outcome.status, outcome.failing);
}

// The first change the drive makes to a real drive's sector takes over its status bytes, so
// that what the file said stays until a test replaces it.
void OwnSmartSector(SimDrive& d) {
  if (!d.desc.smart_data_bytes || d.nv.own_smart_sector) return;
  d.nv.offline_status = (*d.desc.smart_data_bytes)[362];
  d.nv.self_test_status = (*d.desc.smart_data_bytes)[363];
  d.nv.own_smart_sector = true;
}

void OfflineImmediate(SimDrive& d) {
  const uint8_t sub = d.regs.sector;
  if (sub == 127) {
    OwnSmartSector(d);
    if (d.test.running) InterruptSelfTest(d, 0x10);
    return d.Finish(kCommandUs);
  }
  const bool vendor = (sub >= 64 && sub <= 126) || sub >= 192;
  if (vendor) return d.Finish(kCommandUs);
  if (sub > 2 && sub != 129 && sub != 130) return d.Finish(kCommandUs, ata::kErrorAbrt);
  OwnSmartSector(d);
  if (d.test.running) InterruptSelfTest(d, 0x10);
  const auto kind = static_cast<uint8_t>(sub & 0x03);
  const uint64_t us = TestUs(d, kind);
  if (sub >= 129) {
    // Captive: BSY for the whole test.
    d.test = {false, kind, d.event_us, d.event_us + us, true};
    d.BusyThen(us, [](SimDrive& x) {
      const TestOutcome outcome = OutcomeOf(x, x.test.kind);
      Record(x, outcome);
      x.test.captive = false;
      x.SaveState();
      x.drdy = true;
      if (outcome.status) {
        x.regs.cyl_lo = 0xF4;
        x.regs.cyl_hi = 0x2C;
        x.err = true;
        x.regs.error = ata::kErrorAbrt;
      }
    });
    return;
  }
  d.test = {true, kind, d.event_us, d.event_us + us, false};
  if (kind == 0)
    SetOfflineStatus(d, 0x03);
  else
    d.nv.self_test_status = 0xF9;
  d.SaveState();  // so that a power-off now shows the test as interrupted
  d.Finish(kCommandUs);
}

void Put16(std::array<uint8_t, 512>& s, size_t at, uint16_t v) {
  s[at] = static_cast<uint8_t>(v);
  s[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutChecksum(std::array<uint8_t, 512>& s) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + s[i]);
  s[511] = static_cast<uint8_t>(-sum);
}

constexpr size_t kEntries = 30, kEntrySize = 12, kFirstEntry = 2;
constexpr uint16_t kRevision = 0x0010;

struct Attribute {
  uint8_t id;
  uint16_t flags;
  uint8_t value, worst, threshold;
  uint64_t raw;
};

// Reallocations and pending sectors follow the drive's defects; power-on time, power cycles
// and spin-ups are the drive's own counters.
std::vector<Attribute> GeneratedAttributes(const SimDrive& d, uint64_t now_us) {
  const auto reallocated = static_cast<uint32_t>(d.nv.reallocated.size());
  const uint32_t pending = PendingSectors(d);
  const auto health = static_cast<uint8_t>(100 - std::min<uint32_t>(90, reallocated / 20));
  const uint32_t hours = d.PowerOnSeconds(now_us) / 3600;
  const auto age = static_cast<uint8_t>(100 - std::min<uint32_t>(99, hours / 1000));
  return {
      {1, 0x000F, 100, 100, 6, 0},
      {3, 0x0003, 95, 94, 0, d.desc.spinup_ms},
      {4, 0x0032, 100, 100, 20, d.nv.start_stops},
      {5, 0x0033, health, health, 36, reallocated},
      {7, 0x000F, 100, 100, 30, 0},
      {9, 0x0032, age, age, 0, hours},
      {10, 0x0013, 100, 100, 97, 0},
      {12, 0x0032, 100, 100, 20, d.nv.power_cycles},
      {194, 0x0022, 62, 48, 0, 38},
      {196, 0x0032, health, health, 0, reallocated},
      {197, 0x0012, 100, 100, 0, pending},
      {198, 0x0030, 100, 100, 0, pending},
      {199, 0x003E, 200, 200, 0, 0},
  };
}

void PutAttributes(std::array<uint8_t, 512>& s, const std::vector<Attribute>& table) {
  size_t at = kFirstEntry;
  for (const Attribute& a : table) {
    s[at] = a.id;
    Put16(s, at + 1, a.flags);
    s[at + 3] = a.value;
    s[at + 4] = a.worst;
    for (int i = 0; i < 6; ++i) s[at + 5 + i] = static_cast<uint8_t>(a.raw >> (8 * i));
    at += kEntrySize;
  }
}

// Bytes 362 and 363: the last off-line collection and self-test, or the test running now.
void PutTestStatus(std::array<uint8_t, 512>& s, const SimDrive& d, uint64_t now_us) {
  s[362] = d.nv.offline_status;
  s[363] = d.nv.self_test_status;
  if (d.test.running && d.test.kind != 0) {
    const uint64_t total = d.test.end_us - d.test.start_us;
    const uint64_t left = d.test.end_us - std::max(now_us, d.test.start_us);
    s[363] =
        static_cast<uint8_t>(0xF0 | std::clamp<uint64_t>((left * 10 + total - 1) / total, 1, 9));
  }
}

std::array<uint8_t, 512> ThresholdSector(SimDrive& d) {
  if (d.desc.smart_threshold_bytes) return *d.desc.smart_threshold_bytes;
  std::array<uint8_t, 512> s{};
  Put16(s, 0, kRevision);
  if (d.desc.smart_data_bytes) {
    // A real drive's data without its thresholds: every attribute always passes.
    for (size_t i = 0; i < kEntries; ++i)
      s[kFirstEntry + i * kEntrySize] = (*d.desc.smart_data_bytes)[kFirstEntry + i * kEntrySize];
  } else {
    size_t at = kFirstEntry;
    for (const Attribute& a : GeneratedAttributes(d, d.event_us)) {
      s[at] = a.id;
      s[at + 1] = a.threshold;
      at += kEntrySize;
    }
  }
  PutChecksum(s);
  return s;
}

// SMART RETURN STATUS: the cylinder registers turn to F4h/2Ch when a pre-failure attribute
// is at or below its threshold.
bool ThresholdExceeded(SimDrive& d) {
  const std::array<uint8_t, 512> data = SmartDataSector(d, d.event_us);
  const std::array<uint8_t, 512> thresholds = ThresholdSector(d);
  for (size_t i = 0; i < kEntries; ++i) {
    const uint8_t* a = &data[kFirstEntry + i * kEntrySize];
    if (a[0] == 0 || !(a[1] & 0x01)) continue;
    for (size_t j = 0; j < kEntries; ++j) {
      const uint8_t* t = &thresholds[kFirstEntry + j * kEntrySize];
      if (t[0] == a[0] && t[1] != 0 && a[3] <= t[1]) return true;
    }
  }
  return false;
}

void ReturnStatus(SimDrive& d) {
  if (!ThresholdExceeded(d)) return d.Finish(kCommandUs);
  d.BusyThen(kCommandUs, [](SimDrive& x) {
    x.regs.cyl_lo = 0xF4;
    x.regs.cyl_hi = 0x2C;
    x.drdy = true;
  });
}

void OfferSector(SimDrive& d, const std::array<uint8_t, 512>& sector);

// SMART READ LOG: one sector of the summary error log or the self-test log.
void ReadLog(SimDrive& d) {
  const uint8_t address = d.regs.sector;
  if (d.regs.count != 1 || (address != 0x01 && address != 0x06))
    return d.Finish(kCommandUs, ata::kErrorAbrt);
  UpdateSelfTest(d, d.event_us);
  OfferSector(d, address == 0x01 ? SummaryErrorLog(d) : SelfTestLog(d));
}

}  // namespace

// READ LOG EXT: page 0 of the directory or an extended log, one page a command; the
// drive keeps no more pages than that.
void CmdReadLogExt(SimDrive& d) {
  const uint8_t address = d.regs.sector;
  const uint32_t count = d.regs.count | uint32_t{d.regs.count_hob} << 8;
  const uint32_t page = d.regs.cyl_lo | uint32_t{d.regs.cyl_hi_hob} << 8;
  const bool known = address == ata::kLogDirectory || address == ata::kLogExtError ||
                     address == ata::kLogExtSelfTest;
  if (!HasSmart(d) || count != 1 || page != 0 || !known)
    return d.Finish(kCommandUs, ata::kErrorAbrt);
  UpdateSelfTest(d, d.event_us);
  OfferSector(d, address == ata::kLogDirectory  ? LogDirectory(d)
                 : address == ata::kLogExtError ? ExtErrorLog(d)
                                                : ExtSelfTestLog(d));
}

namespace {

void OfferSector(SimDrive& d, const std::array<uint8_t, 512>& sector) {
  for (size_t i = 0; i < 256; ++i)
    d.buf[i] = static_cast<uint16_t>(sector[2 * i] | sector[2 * i + 1] << 8);
  d.BusyThen(kIdentifyUs, [](SimDrive& x) {
    x.drdy = true;
    x.OfferData([](SimDrive&) {});
  });
}

}  // namespace

void InterruptSelfTest(SimDrive& d, uint8_t result) {
  if (d.test.kind == 0) {
    SetOfflineStatus(d, result == 0x10 ? 0x05 : 0x04);
  } else {
    d.nv.self_test_status = result;
    LogSelfTest(d, SubcommandOf(d.test), result, std::nullopt);
  }
  d.test.running = false;
  d.test.captive = false;
  d.SaveState();
}

void UpdateSelfTest(SimDrive& d, uint64_t now_us) {
  if (!d.test.running || now_us < d.test.end_us) return;
  Record(d, OutcomeOf(d, d.test.kind));
  d.test.running = false;
  d.SaveState();
}

std::array<uint8_t, 512> SmartDataSector(SimDrive& d, uint64_t now_us) {
  UpdateSelfTest(d, now_us);
  std::array<uint8_t, 512> s{};
  if (d.desc.smart_data_bytes) {
    s = *d.desc.smart_data_bytes;
    if (!d.nv.own_smart_sector) return s;  // byte for byte, checksum and all
    PutTestStatus(s, d, now_us);
    PutChecksum(s);
    return s;
  }
  Put16(s, 0, kRevision);
  PutAttributes(s, GeneratedAttributes(d, now_us));
  PutTestStatus(s, d, now_us);
  Put16(s, 364, static_cast<uint16_t>(kOfflineUs / 1'000'000));
  s[367] = 0x5B;
  Put16(s, 368, 0x0003);
  s[370] = 0x01;  // the error log is kept
  s[372] = Minutes(kShortTestUs);
  s[373] = Minutes(ExtendedTestUs(d));
  PutChecksum(s);
  return s;
}

void CmdSmart(SimDrive& d) {
  const uint8_t sub = d.regs.features;
  if (!HasSmart(d) || d.regs.cyl_lo != ata::kSmartCylinderLow ||
      d.regs.cyl_hi != ata::kSmartCylinderHigh || (!d.nv.smart_enabled && sub != ata::kSmartEnable))
    return d.Finish(kCommandUs, ata::kErrorAbrt);
  switch (sub) {
    case ata::kSmartEnable:
    case ata::kSmartDisable: {
      const DriveState before = d.nv;
      OwnSmartSector(d);
      d.nv.smart_enabled = sub == ata::kSmartEnable;
      return d.Finish(kCommandUs, d.SaveChange(before) ? 0 : ata::kErrorAbrt);
    }
    case ata::kSmartAutosave: {
      if (d.regs.count != 0xF1 && d.regs.count != 0x00)
        return d.Finish(kCommandUs, ata::kErrorAbrt);
      const DriveState before = d.nv;
      d.nv.autosave = d.regs.count == 0xF1;
      return d.Finish(kCommandUs, d.SaveChange(before) ? 0 : ata::kErrorAbrt);
    }
    case ata::kSmartOfflineImmediate:
      return OfflineImmediate(d);
    case ata::kSmartReadData:
      return OfferSector(d, SmartDataSector(d, d.event_us));
    case ata::kSmartReadThresholds:
      return OfferSector(d, ThresholdSector(d));
    case ata::kSmartReadLog:
      return ReadLog(d);
    case ata::kSmartReturnStatus:
      return ReturnStatus(d);
    default:
      return d.Finish(kCommandUs, ata::kErrorAbrt);
  }
}

}  // namespace vorn::sim
