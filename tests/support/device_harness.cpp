/*
 * Builds a simulated bench from TOML text, or the default one when the text is empty, and links it
 * behind the scripted and forwarding buses. StartOn then starts the shell on a chosen device and
 * clears the trace, so a test sees only its own port accesses.
 */
#include "support/device_harness.h"

#include <gtest/gtest.h>

#include "device/config_file.h"
#include "sim/bench.h"

namespace vorn::test {

BenchScenario::BenchScenario(std::string_view bench_toml, const std::filesystem::path& media_dir) {
  sim::BenchDescription desc;
  std::string error;
  const bool parsed = bench_toml.empty()
                          ? sim::LoadDefaultBench(desc, error)
                          : sim::ParseBench(bench_toml, "test bench", h.dir.path(), desc, error);
  if (!parsed) ADD_FAILURE() << error;
  // The folder part of each media path is dropped, so the drives' files stay in the given folder
  // or the harness's own.
  for (sim::DriveDescription& drive : desc.drives)
    drive.media = (media_dir.empty() ? h.dir.path() : media_dir) / drive.media.filename();
  sim = sim::BuildSimBus(desc, h.clock, error);
  if (!sim) ADD_FAILURE() << error;
  script.SetInner(sim ? static_cast<PortBus*>(sim.get()) : &h.floating);
  forward.target = &script;
}

void BenchScenario::StartOn(int device) {
  h.startup_device = std::nullopt;
  // Stored before Start, so that the start-up finds the device number in the configuration.
  StoreConfigKey(h.v, "#DEVICE", std::to_string(device));
  h.Start();
  h.Run();
  trace.Clear();
}

std::string BenchScenario::Rows(int first, int last) const {
  std::string text;
  for (int row = first; row <= last; ++row) text += h.Row(row) + "\n";
  return text;
}

}  // namespace vorn::test
