// SPDX-License-Identifier: GPL-2.0-or-later
// Which bus the machine runs on, as reports name it: the simulated bench and its file, raw
// ports, or SG_IO with each device number's disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorn {

enum class BusKind : uint8_t { Bench, Ports, Sgio };

struct BusDescription {
  BusKind kind = BusKind::Bench;
  std::string bench_file;                  // empty: the built-in bench
  std::array<std::string, 10> sgio_paths;  // by device number - 1; empty: none
};

}  // namespace vorn
