// SPDX-License-Identifier: GPL-2.0-or-later
#include "partition/fdisk.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "console/markup.h"
#include "device/own_file.h"
#include "partition/boot_record.h"
#include "vorn.h"

namespace vorn {
namespace {

// Turns the current drive's capacity into a boot record image and saves it as a file. When no
// image can be built, the cause is printed and the file is left alone.
constexpr std::string_view kImageName = "!bs!";

// The order of the tests matters: zero sectors are also less than one cylinder, so the last
// message is left for 1 to 16064 sectors.
void ReportTooSmall(Vorn& v, uint32_t total_sectors) {
  if (v.drive.identify == decltype(v.drive.identify){})
    PrintMarkup(v, R"(\12 ! ERROR: No drive identified (run I): !bs! not written)");
  else if (total_sectors == 0)
    PrintMarkup(v, R"(\12 ! ERROR: No LBA capacity: !bs! not written)");
  else
    PrintMarkup(v, R"(\12 ! ERROR: Less than one cylinder: !bs! not written)");
}

}  // namespace

void FDISK(Vorn& v) {
  PrintMarkup(v, R"(\02Advanced Partition Creator,\14 v0.1b)");
  PrintMarkup(v, "\r\n");
  // The drive's whole LBA capacity (words 100-103 beyond 28 bits), as far as the partition
  // entry's 32-bit count reaches.
  const auto total_sectors =
      static_cast<uint32_t>(std::clamp<int64_t>(LbaCapacity(v.drive), 0, UINT32_MAX));
  const std::optional<SectorImage> image = BuildBootRecord(total_sectors);
  if (!image) {
    ReportTooSmall(v, total_sectors);
    return;
  }
  // An error_code is true only on failure, so a successful write prints nothing further.
  if (const std::error_code error = ReplaceOwnFile(v.File(kImageName), *image))
    PrintMarkup(v, R"(\12 ! ERROR: Cannot write !bs!: )" + FileErrorText(error));
}

}  // namespace vorn
