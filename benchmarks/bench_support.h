// SPDX-License-Identifier: GPL-2.0-or-later
// What the benchmark programs share: a scratch folder removed at the end, a keyboard nobody
// presses, a speaker that stays silent, and the main that runs the benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/machine_parts.h"

namespace vorn {

inline std::filesystem::path BenchDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

// No key is ever pressed.
class NoKeys : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 27; }
};

class SilentSpeaker : public Speaker {
 public:
  void ToneOn(uint32_t) override {}
  void ToneOff() override {}
};

inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchDir());
  return 0;
}

}  // namespace vorn
