// SPDX-License-Identifier: GPL-2.0-or-later
// The default bench for the benchmarks that time a scan, its disks in the scratch folder.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.h"
#include "sim/bench.h"
#include "sim/sim_bus.h"

namespace vorn {

inline std::unique_ptr<sim::SimBus> DefaultBench(Clock& clock) {
  sim::BenchDescription desc;
  std::string error;
  if (!sim::LoadDefaultBench(desc, error)) std::abort();
  for (auto& d : desc.drives) d.media = BenchDir() / ("drive" + std::to_string(d.device) + ".img");
  auto bus = sim::BuildSimBus(desc, clock, error);
  if (!bus) std::abort();
  return bus;
}

}  // namespace vorn
