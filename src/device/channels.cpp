#include "device/channels.h"

#include "vorn.h"

namespace vorn {

void SelectDevice(Vorn& v, int channel, bool slave) {
  CurrentDevice& d = v.dev;
  d.device_bit = slave ? 0x10 : 0x00;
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

void WriteTaskFile(Vorn& v, uint16_t base, uint8_t features, uint8_t count, uint32_t lba,
                   uint8_t drive, uint8_t command) {
  const auto select = static_cast<uint8_t>(0x40 | (drive > 0 ? 0x10 : 0x00));
  const auto port = [base](int offset) { return static_cast<uint16_t>(base + offset); };
  v.m.Out8(port(6), select);
  v.m.Out8(port(1), features);
  v.m.Out8(port(2), count);
  v.m.Out8(port(3), static_cast<uint8_t>(lba));
  v.m.Out8(port(4), static_cast<uint8_t>(lba >> 8));
  v.m.Out8(port(5), static_cast<uint8_t>(lba >> 16));
  v.m.Out8(port(6), static_cast<uint8_t>(select | ((lba >> 24) & 0x0F)));
  v.m.Out8(port(7), command);
}

int32_t ReadBackLba(Vorn& v) {
  const CurrentDevice& d = v.dev;
  const uint32_t sector = v.m.In8(d.sector);
  const uint32_t low = v.m.In8(d.cyl_low);
  const uint32_t high = v.m.In8(d.cyl_high);
  const uint32_t head = v.m.In8(d.head) & 0x0Fu;
  return static_cast<int32_t>(sector | low << 8 | high << 16 | head << 24);
}

void ReadDataWords(Vorn& v, std::span<uint16_t> words) {
  for (uint16_t& w : words) w = v.m.In16(v.dev.data);
}

uint8_t ChsSelect(const Vorn& v, uint8_t head) {
  return static_cast<uint8_t>(0xA0 | v.dev.device_bit | (head & 0x0F));
}

void WriteChsSelect(Vorn& v, uint8_t head) {
  v.m.Out8(v.dev.control, head > 7 ? 0x08 : 0x00);
  v.m.Out8(v.dev.head, ChsSelect(v, head));
}

}  // namespace vorn
