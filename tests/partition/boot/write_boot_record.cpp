// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the boot record that FDISK builds for a drive of the given capacity, for the boot
// tests: write_boot_record TOTAL_SECTORS FILE
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "device/own_file.h"
#include "partition/boot_record.h"

int main(int argc, char** argv) {
  uint32_t total = 0;
  const std::string_view text = argc == 3 ? argv[1] : "";
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), total);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    std::fprintf(stderr, "usage: write_boot_record TOTAL_SECTORS FILE\n");
    return 2;
  }
  const auto image = vorn::BuildBootRecord(total);
  if (!image) {
    std::fprintf(stderr, "write_boot_record: %u sectors is less than one cylinder\n", total);
    return 1;
  }
  if (const std::error_code failed = vorn::ReplaceOwnFile(argv[2], *image)) {
    std::fprintf(stderr, "write_boot_record: %s: %s\n", argv[2], failed.message().c_str());
    return 1;
  }
  return 0;
}
