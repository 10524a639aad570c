#include "device/sector_command.h"

#include <algorithm>

#include "device/ata.h"
#include "device/channels.h"
#include "device/device_context.h"
#include "device/task_file.h"

namespace vorn {
namespace {

constexpr int64_t kLastLba28 = 0x0FFFFFFF;

struct ChsAddress {
  uint32_t cylinder = 0;
  uint8_t head = 0, sector = 1;
};

ChsAddress ChsOf(const DriveInfo& d, int64_t logical) {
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
  return lba_supported && LbaCapacity(d) - 1 != 0;
}

int64_t LastSector(const DriveInfo& d, bool lba_mode) {
  if (lba_mode && d.lba48_capacity > d.lba_capacity) return d.lba48_capacity - 1;
  const int64_t total =
      lba_mode ? int64_t{d.lba_capacity} : int64_t{d.cylinders} * d.heads * d.sectors;
  return std::min(total - 1, kLastLba28);
}

bool UsesExtForm(const DriveInfo& d, int64_t sector, uint32_t count) {
  return Supports48Bit(d) && ata::NeedsLba48(static_cast<uint64_t>(sector), count);
}

void IssueSectorCommand(DeviceContext& v, uint8_t count, int64_t sector, uint8_t command,
                        bool lba_mode) {
  TaskFile tf{.count = count, .command = command};
  if (lba_mode) {
    const auto head = static_cast<uint8_t>(ata::kHeadObsolete | ata::kHeadLba | v.dev.device_bit);
    const auto lba = static_cast<uint64_t>(sector);
    if (UsesExtForm(v.drive, sector, count)) {
      SetLba48(tf, lba, head);
      tf.command = ata::ExtFormOf(command);
      WriteRegisters(v, tf, order::kLbaSectorExt);
    } else {
      SetLba28(tf, static_cast<uint32_t>(lba), head);
      WriteRegisters(v, tf, order::kLbaSector);
    }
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
