// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report_json.h"

#include <chrono>

#include "report/json_out.h"
#include "report/report_text.h"

namespace vorn {
namespace {

// Writes a scan record as one JSON document through JsonOut. ScanReportJson opens the root object
// and passes the same writer to one function per group, so the order of the calls is the order of
// the members. Each function must close what it opens, because a missing or extra End would shift
// everything after it to another depth. Values that are unknown or don't apply are mostly written
// as null, so that a reader finds the same keys in each report.
std::chrono::system_clock::time_point EndTime(const ScanRecord& r) {
  return r.start_time + std::chrono::microseconds(r.duration_us);
}

void Drive(JsonOut& j, const ReportDrive& d) {
  j.Object("drive")
      .String("model", d.model)
      .String("serial", d.serial)
      .String("firmware", d.firmware);
  j.Object("capacity").Int("lba28", d.lba28_capacity).Int("lba48", d.lba48_capacity).End();
  j.Object("geometry")
      .Int("cylinders", d.cylinders)
      .Int("heads", d.heads)
      .Int("sectors", d.sectors)
      .End();
  // This End closes "drive"; capacity and geometry have closed themselves.
  j.Int("sectors_total", d.sectors_total).End();
}

void Bus(JsonOut& j, const ReportBus& b) {
  const int n = b.device_number;
  j.Object("bus").String("kind", BusKindName(b.bus.kind)).Int("device_number", n);
  // Device numbers start at 1 and go in pairs: 3 and 4 give channel 1, as (3 - 1) / 2 and (4 - 1)
  // / 2 are both 1, with the odd one as master.
  j.Int("channel", (n - 1) / 2).String("position", n % 2 == 1 ? "master" : "slave");
  // The members after "position" depend on the kind of bus, so a reader must look at "kind" first.
  switch (b.bus.kind) {
    case BusKind::Bench:
      if (b.bus.bench_file.empty())
        j.Null("bench_file");
      else
        j.String("bench_file", b.bus.bench_file);
      break;
    case BusKind::Ports:
      j.Int("command_block", b.command_block);
      break;
    case BusKind::Sgio:
      // The number is checked before it indexes the paths; outside 1 to 10 the path is written as
      // an empty string.
      j.String("device_path", n >= 1 && n <= 10 ? b.bus.sgio_paths[n - 1] : "");
      break;
  }
  j.End();
}

void Settings(JsonOut& j, const ScanRecord& r) {
  const ReportSettings& s = r.settings;
  j.Object("settings").String("mode", s.lba_mode ? "lba" : "chs");
  j.String("scan_by", s.read ? "read" : "verify");
  // The keys inside "range" follow the mode, in LBAs or cylinders; first_sector and last_sector
  // below are written in both modes.
  if (s.lba_mode)
    j.Object("range").Int("start_lba", s.start_lba).Int("end_lba", s.end_lba).End();
  else
    j.Object("range")
        .Int("start_cylinder", s.start_cylinder)
        .Int("end_cylinder", s.end_cylinder)
        .End();
  j.Int("first_sector", r.range_first).Int("last_sector", r.range_last);
  j.Int("timeout_s", s.timeout_seconds)
      .Bool("remap", s.remap)
      .Bool("loop", s.loop)
      .Bool("standby", s.standby)
      .End();
}

void Outcome(JsonOut& j, const ScanRecord& r) {
  j.Object("scan")
      .String("start_time", IsoUtcTime(r.start_time))
      .String("end_time", IsoUtcTime(EndTime(r)))
      .UInt("duration_us", r.duration_us)
      .String("ending", EndingName(r.ending));
  if (r.end_reason.empty())
    j.Null("end_reason");
  else
    j.String("end_reason", r.end_reason);
  j.UInt("passes_begun", r.passes_begun)
      .UInt("passes_finished", r.passes_finished)
      .UInt("block_scans", r.block_scans)
      .UInt("sectors_scanned", r.sectors_scanned)
      .Int("reached_sector", r.reached)
      .Int("errors", r.errors)
      .Int("warnings", r.warnings)
      .End();
  j.Object("classes");
  // Every class is written, also with a count of zero.
  for (int c = 0; c < kReportClassCount; ++c) j.Int(kReportClassNames[c], r.class_counts[c]);
  j.End();
}

void Blocks(JsonOut& j, const ScanRecord& r) {
  j.Array("blocks");
  for (const BlockEntry& b : r.blocks) {
    j.Object().Int("first_sector", b.first).Int("last_sector", b.last).UInt("time_us", b.time_us);
    j.Array("classes");
    // `classes` is a bit set with one bit per class number, so a block can have several names:
    // 0x41 has bits 0 and 6 and lists those two. With no bits set the array is empty.
    for (int c = 0; c < kReportClassCount; ++c)
      if (b.classes & (1u << c)) j.String({}, kReportClassNames[c]);
    j.End();
    j.Int("status", b.status).Int("error", b.error);
    if (b.failing_sector >= 0)
      j.Int("failing_sector", b.failing_sector);
    else
      j.Null("failing_sector");
    // read_on_end is one past the last sector read, so 2048 is written as read_to 2047. When it is
    // negative, the whole "read_on" member is left out.
    if (b.read_on_end >= 0) {
      j.Object("read_on").Int("read_to", b.read_on_end - 1).Array("bad_sectors");
      for (const int64_t bad : b.bad_sectors) j.Int({}, bad);
      // The first End closes bad_sectors, the second read_on; the block's own object stays open.
      j.End().End();
    }
    j.UInt("pass", b.pass).UInt("scans", b.scans).Bool("recovered", b.recovered).End();
  }
  // The count comes after End and so is a member of the root object, beside "blocks".
  j.End().UInt("blocks_left_out", r.blocks_left_out);
  j.Array("remaps");
  for (const RemapEntry& m : r.remaps) {
    j.Object().Int("sector", m.sector).Array("attempts");
    for (const bool ok : m.attempts) j.String({}, ok ? "ok" : "fail");
    // Closes the attempts before "held" is written, so that it belongs to the remap and not to the
    // array.
    j.End().Bool("held", m.held).End();
  }
  j.End().UInt("remaps_left_out", r.remaps_left_out);
}

void Profiles(JsonOut& j, const ScanRecord& r) {
  j.Array("latency_histogram");
  // Bins hold only their upper bounds, so the lower one is carried over from the bin before:
  // bounds of 100 and 1000 give 0 to 100 and 100 to 1000.
  uint64_t from = 0;
  for (const LatencyBin& bin : r.latency) {
    j.Object().UInt("from_us", from);
    // The largest value stands for a bin without an upper limit and is written as null, not as a
    // huge number.
    if (bin.below_us == UINT64_MAX)
      j.Null("to_us");
    else
      j.UInt("to_us", bin.below_us);
    j.UInt("blocks", bin.blocks).End();
    from = bin.below_us;
  }
  j.End();
  j.Array("throughput");
  for (const ThroughputZone& z : r.zones) {
    j.Object()
        .Int("first_sector", z.first)
        .Int("last_sector", z.last)
        .UInt("sectors_scanned", z.sectors)
        .Number("mb_per_s", MegabytesPerSecond(z.sectors, z.time_us), 2);
    // A negative slowest_first means the zone has no slowest block, so both members are null.
    if (z.slowest_first >= 0)
      j.UInt("slowest_us", z.slowest_us).Int("slowest_block", z.slowest_first);
    else
      j.Null("slowest_us").Null("slowest_block");
    j.End();
  }
  j.End();
}

}  // namespace

// Bytes per microsecond equal decimal megabytes per second, with 512 bytes a sector: 2000 sectors
// in 10,240 us are 1,024,000 / 10,240 = 100. A time of zero gives 0 instead of a division by zero.
// The HTML page uses this too, so both reports show the same speeds.
double MegabytesPerSecond(uint64_t sectors, uint64_t time_us) {
  if (time_us == 0) return 0;
  return static_cast<double>(sectors) * 512.0 / static_cast<double>(time_us);
}

std::string ScanReportJson(const ScanRecord& r) {
  JsonOut j;
  // Left open on purpose: the functions below add their members to this object, and the last End
  // closes it.
  j.Object()
      .String("format", "vorn-scan-report")
      .Int("version", kReportFormatVersion)
      .String("vorn_version", r.version);
  Drive(j, r.drive);
  Bus(j, r.bus);
  Settings(j, r);
  Outcome(j, r);
  Blocks(j, r);
  Profiles(j, r);
  j.End();
  return j.Text();
}

}  // namespace vorn
