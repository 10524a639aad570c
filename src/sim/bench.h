// SPDX-License-Identifier: GPL-2.0-or-later
// The bench: read from a TOML file (or the built-in default), checked whole before anything
// is built, then built into a SimBus. Errors read "FILE:LINE: what is wrong".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/machine.h"
#include "sim/drive_description.h"
#include "sim/sim_bus.h"

namespace vorn::sim {

// Relative paths in the text are taken from `base_dir`.
bool ParseBench(std::string_view text, const std::string& name,
                const std::filesystem::path& base_dir, BenchDescription& out, std::string& error);
bool LoadBenchFile(const std::filesystem::path& file, BenchDescription& out, std::string& error);
bool LoadDefaultBench(BenchDescription& out, std::string& error);
// Locks every drive (a lock file beside its image, held and then removed with the bus) and
// reads its state file. On failure nothing is left on disk.
std::unique_ptr<SimBus> BuildSimBus(const BenchDescription& bench, Clock& clock,
                                    std::string& error);
// Every file the bench uses: each drive's media, state and lock file and the files it reads
// (dumps, rx_data). Relative paths are as the description holds them.
std::vector<std::filesystem::path> FilesOf(const BenchDescription& bench);
// Reads an identify file: 512 bytes as read from the data port, or 256 hex words. `why`
// follows the file's name when it fails ("is not a regular file", ...).
bool LoadIdentifyFile(const std::filesystem::path& file, std::array<uint16_t, 256>& words,
                      std::string& why);
bool LoadIdentifyFile(const std::filesystem::path& file, std::vector<uint16_t>& words);

}  // namespace vorn::sim

namespace vorn {
// The built-in bench as TOML; read back with --bench it gives the same bench.
std::string PrintDefaultBench();
}  // namespace vorn
