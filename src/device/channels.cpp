#include "device/channels.h"

#include "device/ata.h"
#include "device/task_file.h"
#include "vorn.h"

namespace vorn {

void SelectDevice(Vorn& v, int channel, bool slave) {
  CurrentDevice& d = v.dev;
  d.device_bit = slave ? ata::kHeadSlave : 0x00;
  if (channel >= 0 && channel < static_cast<int>(kChannels.size())) {
    const ChannelPorts& c = kChannels[static_cast<size_t>(channel)];
    d.data = c.base;
    d.error = static_cast<uint16_t>(c.base + 1);
    d.count = static_cast<uint16_t>(c.base + 2);
    d.sector = static_cast<uint16_t>(c.base + 3);
    d.cyl_low = static_cast<uint16_t>(c.base + 4);
    d.cyl_high = static_cast<uint16_t>(c.base + 5);
    d.head = static_cast<uint16_t>(c.base + 6);
    d.status = static_cast<uint16_t>(c.base + 7);
    d.control = c.control;
    d.selected = true;
  }
  // An unknown channel keeps the previous port set; with none yet there is nothing to write to.
  if (d.selected) v.m.Out8(d.head, LegacySelect(d.device_bit));
}

// NOLINTNEXTLINE(readability-function-size): one parameter per register the caller sets
void WriteTaskFile(Vorn& v, uint16_t base, uint8_t features, uint8_t count, uint32_t lba,
                   uint8_t drive, uint8_t command) {
  using R = TaskRegister;
  static constexpr R kOrder[] = {R::Select, R::Features, R::Count, R::Sector,
                                 R::CylLow, R::CylHigh,  R::Head,  R::Command};
  TaskFile tf{.features = features, .count = count, .command = command};
  SetLba28(tf, lba, static_cast<uint8_t>(ata::kHeadLba | (drive > 0 ? ata::kHeadSlave : 0)));
  WriteRegistersAt(v, base, tf, kOrder);
}

int32_t ReadBackLba(Vorn& v) {
  const CurrentDevice& d = v.dev;
  const uint32_t sector = v.m.In8(d.sector);
  const uint32_t low = v.m.In8(d.cyl_low);
  const uint32_t high = v.m.In8(d.cyl_high);
  const uint32_t head = v.m.In8(d.head) & 0x0Fu;
  return static_cast<int32_t>(sector | low << 8 | high << 16 | head << 24);
}

std::array<uint8_t, 3> ReadHighOrderAddress(Vorn& v) {
  const CurrentDevice& d = v.dev;
  v.m.Out8(d.control, ata::kControlHob);
  const std::array<uint8_t, 3> hob{v.m.In8(d.sector), v.m.In8(d.cyl_low), v.m.In8(d.cyl_high)};
  v.m.Out8(d.control, 0x00);
  return hob;
}

int64_t ReadBackLba48(Vorn& v) {
  const CurrentDevice& d = v.dev;
  const uint64_t sector = v.m.In8(d.sector);
  const uint64_t low = v.m.In8(d.cyl_low);
  const uint64_t high = v.m.In8(d.cyl_high);
  const auto hob = ReadHighOrderAddress(v);
  return static_cast<int64_t>(sector | low << 8 | high << 16 | uint64_t{hob[0]} << 24 |
                              uint64_t{hob[1]} << 32 | uint64_t{hob[2]} << 40);
}

uint8_t ChsSelect(const Vorn& v, uint8_t head) {
  return static_cast<uint8_t>(0xA0 | v.dev.device_bit | (head & 0x0F));
}

void WriteChsSelect(Vorn& v, uint8_t head) {
  v.m.Out8(v.dev.control, head > 7 ? ata::kControlHeads8 : 0x00);
  v.m.Out8(v.dev.head, ChsSelect(v, head));
}

}  // namespace vorn
