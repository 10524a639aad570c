// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bus_factory.h"

#include <filesystem>

#include "platform/raw_port_bus.h"
#include "platform/sgio_open.h"
#include "platform/trace_bus.h"
#include "sim/bench.h"

namespace vorn {
namespace {

std::unique_ptr<PortBus> MakeSimBus(const Options& options, Clock& clock, std::string& error) {
  sim::BenchDescription bench;
  std::error_code ec;
  const bool ok = options.bench ? sim::LoadBenchFile(*options.bench, bench, error)
                  : std::filesystem::exists("vorn-bench.toml", ec)
                      ? sim::LoadBenchFile("vorn-bench.toml", bench, error)
                      : sim::LoadDefaultBench(bench, error);
  if (!ok) return nullptr;
  return sim::BuildSimBus(bench, clock, error);
}

}  // namespace

std::string DefaultBenchText() {
  return PrintDefaultBench();
}

std::unique_ptr<PortBus> MakeBus(const Options& options, Clock& clock, std::string& error) {
  std::unique_ptr<PortBus> bus;
  if (options.ports) {
    bus = OpenRawPortBus(error);
  } else if (!options.sgio.empty()) {
    bus = OpenSgioBus(options.sgio, error);
  } else {
    bus = MakeSimBus(options, clock, error);
  }
  if (!bus) return nullptr;
  if (options.trace) {
    if (!TraceBus::CanWrite(*options.trace, error)) return nullptr;
    bus = std::make_unique<TraceBus>(std::move(bus), clock, *options.trace);
  }
  return bus;
}

}  // namespace vorn
