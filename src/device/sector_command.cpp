#include "device/sector_command.h"

#include <algorithm>

#include "device/ata.h"
#include "device/channels.h"
#include "device/task_file.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int64_t kLastLba28 = 0x0FFFFFFF;

struct ChsAddress {
  uint32_t cylinder = 0;
  uint8_t head = 0, sector = 1;
};

ChsAddress ChsOf(const DriveInfo& d, int32_t logical) {
  if (d.sectors == 0 || d.heads == 0 || logical < 0) return {};
  const auto lba = static_cast<uint32_t>(logical);
  const uint32_t track = lba / d.sectors;
  return {.cylinder = track / d.heads,
          .head = static_cast<uint8_t>(track % d.heads),
          .sector = static_cast<uint8_t>(lba % d.sectors + 1)};
}

}  // namespace

bool UsesLbaMode(const DriveInfo& d) {
  const bool lba_supported = d.identify[49] & 0x0200;
  return lba_supported && int64_t{d.lba_capacity} - 1 != 0;
}

int32_t LastSector(const DriveInfo& d, bool lba_mode) {
  const int64_t total =
      lba_mode ? int64_t{d.lba_capacity} : int64_t{d.cylinders} * d.heads * d.sectors;
  return static_cast<int32_t>(std::min(total - 1, kLastLba28));
}

void IssueSectorCommand(Vorn& v, uint8_t count, int32_t sector, uint8_t command, bool lba_mode) {
  TaskFile tf{.count = count, .command = command};
  if (lba_mode) {
    SetLba28(tf, static_cast<uint32_t>(sector),
             static_cast<uint8_t>(ata::kHeadObsolete | ata::kHeadLba | v.dev.device_bit));
    WriteRegisters(v, tf, order::kLbaSector);
    return;
  }
  const ChsAddress a = ChsOf(v.drive, sector);
  tf.sector = a.sector;
  tf.cyl_low = static_cast<uint8_t>(a.cylinder);
  tf.cyl_high = static_cast<uint8_t>(a.cylinder >> 8);
  tf.control = a.head > 7 ? ata::kControlHeads8 : 0x00;
  tf.head = ChsSelect(v, a.head);
  WriteRegisters(v, tf, order::kChsSector);
}

}  // namespace vorn
