// SPDX-License-Identifier: GPL-2.0-or-later
// What the scan report costs. A full scan of the default bench's 40 GB drive in virtual time,
// with the report and without: the processor time the report adds (collecting every block,
// then writing the three files) against the scan's time on the drive (the figure that counts:
// under 1%) and against the processor time of the scan in virtual time, and the writing alone. Then
// the record's memory after a full scan of a 300,000,000-sector drive against that of the 40 GB
// one: fast blocks leave no entry, so it stays the same size whatever the drive.
//
// VORN_KEEP_REPORT=FOLDER keeps the default bench's report files there.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "console/text_console.h"
#include "device/channels.h"
#include "platform/virtual_machine.h"
#include "report/report_files.h"
#include "scan/scan_command.h"
#include "scan/scan_drive_id.h"
#include "sim/bench.h"
#include "sim/sim_bus.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint8_t kF4 = 0x3E;
constexpr uint64_t kAfterIdentify = 60'000'000;  // identification takes any key it finds

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::unique_ptr<sim::SimBus> Bench(Clock& clock, const std::string& toml, const std::string& tag) {
  sim::BenchDescription desc;
  std::string error;
  const bool ok = toml.empty() ? sim::LoadDefaultBench(desc, error)
                               : sim::ParseBench(toml, "report bench", BenchDir(), desc, error);
  if (!ok) std::abort();
  for (auto& d : desc.drives)
    d.media = BenchDir() / (tag + "-drive" + std::to_string(d.device) + ".img");
  auto bus = sim::BuildSimBus(desc, clock, error);
  if (!bus) std::abort();
  return bus;
}

struct ScanRun {
  double cpu_seconds = 0, virtual_seconds = 0;
  ScanRecord record;
  std::filesystem::path folder;
};

// SCAN of device 1's whole drive by LBA from a fresh folder, I first, as a user runs it.
ScanRun FullScan(const std::string& toml, const std::string& tag, bool report) {
  VirtualClock clock;
  auto sim = Bench(clock, toml, tag);
  ScriptedKeyboard keys(clock);
  SilentSpeaker speaker;
  TextConsole console;
  Machine m{*sim, clock, keys, speaker, console};
  const std::filesystem::path dir = BenchDir() / (tag + (report ? "-on" : "-off"));
  std::filesystem::create_directories(dir);
  Vorn v(m, dir);
  console.SetWindow(1, 3, 59, 24);
  SelectDevice(v, 0, false);
  v.dev.number = 1;
  std::string cfg = "#SCAN_LBA=1\r\n";
  if (!report) cfg += "#SCAN_REPORT=0\r\n";
  FILE* f = std::fopen((dir / "vorn.cfg").c_str(), "wb");
  std::fputs(cfg.c_str(), f);
  std::fclose(f);
  keys.PushExtended(kF4, kAfterIdentify);
  const uint64_t t0 = clock.NowUs();
  const double cpu0 = ProcessCpuSeconds();
  ScanCommand(v);
  ScanRun run;
  run.cpu_seconds = ProcessCpuSeconds() - cpu0;
  run.virtual_seconds = static_cast<double>(clock.NowUs() - t0) * 1e-6;
  run.record = v.scan.report.record;
  run.folder = dir / kReportFolder;
  return run;
}

size_t RecordBytes(const ScanRecord& r) {
  size_t bytes = sizeof r + r.blocks.capacity() * sizeof(BlockEntry) +
                 r.latency.capacity() * sizeof(LatencyBin) +
                 r.zones.capacity() * sizeof(ThroughputZone) + r.surface.capacity();
  for (const RemapEntry& m : r.remaps) bytes += sizeof m + m.attempts.capacity() / 8;
  return bytes;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Three alternating rounds without and with the report; the medians' difference is what the
// report adds (the machine is shared: single runs differ by a few per cent).
void BM_ReportShareOfFullDefaultBenchScan(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> off_cpu, on_cpu;
    ScanRun on;
    for (int round = 0; round < 3; ++round) {
      off_cpu.push_back(FullScan("", "default", false).cpu_seconds);
      on = FullScan("", "default", true);
      on_cpu.push_back(on.cpu_seconds);
    }
    // The writing alone, once more, into a folder of its own.
    const double w0 = ProcessCpuSeconds();
    const ReportWritten again = WriteScanReport(on.record, BenchDir() / "again");
    const double write_seconds = ProcessCpuSeconds() - w0;
    if (again.error) state.SkipWithError(again.error.message().c_str());
    const double added = std::max(0.0, Median(on_cpu) - Median(off_cpu));
    state.counters["virtual_scan_s"] = on.virtual_seconds;
    state.counters["scan_cpu_s"] = Median(off_cpu);
    state.counters["report_cpu_share"] = added / Median(off_cpu);
    state.counters["report_to_virtual_scan"] = added / on.virtual_seconds;
    state.counters["write_ms"] = write_seconds * 1e3;
    state.counters["blocks"] = static_cast<double>(on.record.block_scans);
    if (const char* keep = std::getenv("VORN_KEEP_REPORT")) {
      std::filesystem::create_directories(keep);
      for (const auto& e : std::filesystem::directory_iterator(on.folder))
        std::filesystem::copy_file(e.path(), std::filesystem::path(keep) / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
  }
}
BENCHMARK(BM_ReportShareOfFullDefaultBenchScan)->Iterations(1)->Unit(benchmark::kMillisecond);

// The 40 GB drive's spindle and zones on 300,000,000 sectors, with a slow patch and a bad
// sector in every 30,000,000.
std::string WideBench() {
  std::string toml =
      "[[drive]]\ndevice = 1\nmodel = \"VORN SIM-300M\"\nserial = \"VS300-000001\"\n"
      "heads = 16\nsectors = 63\ncapacity = 300000000\nrpm = 7200\nmb_per_s = [85, 45]\n"
      "features = []\n";
  for (int64_t at = 10'000'000; at < 300'000'000; at += 30'000'000)
    toml += "[[drive.defect]]\nlba = " + std::to_string(at) +
            "\nerror = [\"unc\"]\n[[drive.defect]]\nlba = " + std::to_string(at + 5'000'000) +
            "\ncount = 16\ndelay_ms = 12\n";
  return toml;
}

void BM_RecordMemoryOn300MSectorDrive(benchmark::State& state) {
  for (auto _ : state) {
    const ScanRun small = FullScan("", "memory", true);
    const ScanRun wide = FullScan(WideBench(), "wide", true);
    state.counters["blocks_40GB"] = static_cast<double>(small.record.block_scans);
    state.counters["blocks_300M"] = static_cast<double>(wide.record.block_scans);
    state.counters["listed_300M"] = static_cast<double>(wide.record.blocks.size());
    state.counters["record_kB_40GB"] = static_cast<double>(RecordBytes(small.record)) / 1e3;
    state.counters["record_kB_300M"] = static_cast<double>(RecordBytes(wide.record)) / 1e3;
    state.counters["record_300M_to_40GB"] = static_cast<double>(RecordBytes(wide.record)) /
                                            static_cast<double>(RecordBytes(small.record));
  }
}
BENCHMARK(BM_RecordMemoryOn300MSectorDrive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  return vorn::RunBenchmarks(argc, argv);
}
