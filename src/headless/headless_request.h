// SPDX-License-Identifier: GPL-2.0-or-later
// What a headless run is asked to do: the mode, the device, the scan's settings and where its
// results go. Filled from the command line; nothing of it comes from or goes to vorn.cfg.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorn {

enum class HeadlessMode : uint8_t { None, Scan, Identify, Smart };

// How a scan reads the surface. Only verifying exists; a reading scan is to come.
enum class ScanKind : uint8_t { Verify };

// The least a block must be to make the exit status 1: a good block of this class or slower;
// failed blocks and time-outs always do.
enum class FailOn : uint8_t { Slow, Brown, Red, Error };

struct HeadlessRequest {
  HeadlessMode mode = HeadlessMode::None;
  bool json = false;
  std::optional<uint16_t> device;  // --device N; else the first --sgio's number, else 1
  std::optional<int64_t> start_lba, end_lba;
  int32_t timeout_seconds = 10;
  bool remap = false;
  bool read = false;  // READ SECTORS blocks instead of READ VERIFY
  FailOn fail_on = FailOn::Brown;
  ScanKind kind = ScanKind::Verify;
  std::optional<std::string> report_dir;  // --report DIR; else ./vorn-reports
  std::optional<std::string> metrics_file;
};

}  // namespace vorn
