// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bus_factory.h"

#include <filesystem>

#include "platform/raw_port_bus.h"
#include "platform/sgio_open.h"
#include "platform/trace_bus.h"
#include "sim/bench.h"

namespace vorn {
namespace {

// Turns the platform options into one PortBus, with raw ports taking precedence over SG_IO devices
// and both over the simulated bench. MakeBus obtains that bus first, then checks the trace file
// against the files MakeSimBus gathered, and only then wraps the bus in a TraceBus. DescribeBus
// repeats the same order of choice without building a bus, so a change to one order has to be made
// in the other.
std::unique_ptr<PortBus> MakeSimBus(const Options& options, Clock& clock, std::string& error,
                                    ReservedFiles& reserved) {
  sim::BenchDescription bench;
  std::error_code ec;
  // An empty path stands for the built-in bench.
  const std::filesystem::path file = options.bench ? *options.bench
                                     : std::filesystem::exists("vorn-bench.toml", ec)
                                         ? "vorn-bench.toml"
                                         : "";
  const bool ok =
      file.empty() ? sim::LoadDefaultBench(bench, error) : sim::LoadBenchFile(file, bench, error);
  if (!ok) return nullptr;
  reserved.paths = sim::FilesOf(bench);
  if (!file.empty()) reserved.paths.push_back(file);
  return sim::BuildSimBus(bench, clock, error);
}

// The trace goes to a file of its own: never over a file of the bench or one of VORN's own
// files, and never to a FIFO, whose open would block before the screen is up.
bool TraceFileUsable(const std::filesystem::path& file, const ReservedFiles& reserved,
                     std::string& error) {
  // A copy, so that the names added below do not reach the list MakeBus hands to its caller.
  ReservedFiles own = reserved;
  for (const char* name :
       {"vorn.cfg", "vorn.log", "drive.log", "vo_scan.id", "vorn_rx.buf", "!bs!"})
    own.paths.emplace_back(name);
  std::error_code ec;
  // status follows symbolic links, so a link to a FIFO is caught too; a file that does not exist
  // yet has neither type and goes on to the next check.
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::fifo ||
      status.type() == std::filesystem::file_type::socket) {
    error = file.string() + ": the trace file is a FIFO or a socket; name a regular file";
    return false;
  }
  if (own.Holds(file)) {
    error = file.string() + ": the trace file would overwrite a file of the bench or of VORN";
    return false;
  }
  return true;
}

}  // namespace

BusDescription DescribeBus(const Options& options) {
  BusDescription d;
  std::error_code ec;
  if (options.ports) {
    d.kind = BusKind::Ports;
  } else if (!options.sgio.empty()) {
    d.kind = BusKind::Sgio;
    // Numbers count from 1 and slots from 0: number 1 fills sgio_paths[0] and number 10 fills
    // sgio_paths[9]. Others are passed over.
    for (const SgioDevice& s : options.sgio)
      if (s.number >= 1 && s.number <= 10) d.sgio_paths[s.number - 1] = s.path;
  } else if (options.bench) {
    d.bench_file = std::filesystem::absolute(*options.bench, ec).string();
  } else if (std::filesystem::exists("vorn-bench.toml", ec)) {
    d.bench_file = std::filesystem::absolute("vorn-bench.toml", ec).string();
  }
  return d;
}

std::string DefaultBenchText() {
  return PrintDefaultBench();
}

std::unique_ptr<PortBus> MakeBus(const Options& options, Clock& clock, std::string& error,
                                 ReservedFiles* reserved) {
  ReservedFiles files;
  std::unique_ptr<PortBus> bus;
  if (options.ports) {
    bus = OpenRawPortBus(error);
  } else if (!options.sgio.empty()) {
    bus = OpenSgioBus(options.sgio, error);
  } else {
    bus = MakeSimBus(options, clock, error, files);
  }
  if (!bus) return nullptr;
  if (options.trace) {
    if (!TraceFileUsable(*options.trace, files, error)) return nullptr;
    if (!TraceBus::CanWrite(*options.trace, error)) return nullptr;
    bus = std::make_unique<TraceBus>(std::move(bus), clock, *options.trace);
  }
  // Reached only on success, so a failed call leaves the caller's list as it was. For raw ports
  // and SG_IO the list handed over is empty.
  if (reserved) *reserved = std::move(files);
  return bus;
}

}  // namespace vorn
