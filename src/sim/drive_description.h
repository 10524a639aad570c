// SPDX-License-Identifier: GPL-2.0-or-later
// What a bench file says about each simulated drive and channel. Plain data, checked by
// the bench reader before any drive is built.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/ata.h"

namespace vorn::sim {

// Optional feature sets a drive may carry. A drive above 2^28 - 1 sectors always has lba48:
// the 48-bit commands are the only way to its sectors beyond.
inline constexpr uint8_t kFeatSmart = 0x01, kFeatSecurity = 0x02, kFeatHpa = 0x04, kFeatAam = 0x08,
                         kFeatLba48 = 0x10;

struct DefectDescription {
  uint64_t lba = 0;
  uint32_t count = 1;
  uint8_t error = 0;       // error register bits to report; 0 = reads good
  bool repairable = true;  // a write reallocates the sectors
  uint32_t delay_ms = 0;   // added for every sector of the range a command reads
  uint32_t busy_ms = 0;    // added once to a command that reaches the range
  uint32_t flaky = 0;      // each sector fails its first N reads, then reads good
  int line = 0;            // where the bench file gave it, for messages
  friend bool operator==(const DefectDescription&, const DefectDescription&) = default;
};

struct DriveDescription {
  int device = 1;  // 1..10: channel (device - 1) / 2, odd = master
  // Unset values come from the identify file, or from the defaults when there is none; set
  // ones are written over the identify file's words they describe.
  std::optional<std::string> model, serial, firmware;
  std::optional<uint32_t> cylinders, heads, sectors;
  std::optional<uint64_t> capacity;      // LBA sectors, up to 2^48 - 1
  std::filesystem::path media;           // sparse raw image; state file beside it
  std::filesystem::path identify;        // empty: IDENTIFY built from this description
  std::vector<uint16_t> identify_words;  // the identify file's 256 words with the keys over them
  int identify_line = 0;
  // rx_data: words the drive offers through its data register from power-on, holding DRQ
  // until they have been read; each word is two bytes of the file, the low byte first.
  std::filesystem::path rx_data;
  std::vector<uint16_t> rx_words;
  // A real drive's SMART READ DATA and READ THRESHOLDS sectors, answered byte for byte.
  std::filesystem::path smart_data, smart_thresholds;
  std::optional<std::array<uint8_t, 512>> smart_data_bytes, smart_threshold_bytes;
  int smart_data_line = 0, smart_thresholds_line = 0;
  uint32_t rpm = 7200;
  double mb_outer = 85, mb_inner = 45;  // media rate in MB/s, outer and inner zone
  std::optional<uint8_t> features;      // kFeat* bits
  bool error_data = true;               // a failing PIO read offers the bad sector's data
  bool track0_found = true;             // RECALIBRATE finds cylinder 0
  uint32_t spinup_ms = 3500;
  uint32_t reset_ms = 30;
  uint32_t seek_track_us = 1000, seek_full_us = 18000;
  uint32_t jitter_us = 0;  // up to this much more on every media command
  uint64_t seed = 1;
  // Drive state as shipped, used when no state file exists yet; unset, the identify file's
  // words say it (or a built drive's defaults).
  std::optional<uint64_t> hpa;  // non-volatile maximum address: user sectors
  std::string password;         // user password set: locked at power-on
  std::optional<uint8_t> aam_level;
  std::vector<DefectDescription> defects;  // sorted by lba, never overlapping
  int line = 0;
  friend bool operator==(const DriveDescription&, const DriveDescription&) = default;
};

struct BenchDescription {
  std::vector<DriveDescription> drives;
  std::array<uint8_t, 5> floating{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // empty channel status
  friend bool operator==(const BenchDescription&, const BenchDescription&) = default;
};

}  // namespace vorn::sim
