// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/device_select.h"

#include <cstdint>
#include <optional>

#include "console/key_codes.h"
#include "console/markup.h"
#include "console/text.h"
#include "device/channels.h"
#include "device/config_file.h"
#include "device/device_probe.h"
#include "device/indicators.h"
#include "device/waits.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr std::string_view kDeviceKey = "#DEVICE";

// Waits for one of the keys the list accepts. "B" to "Z" are refused despite the prompt.
int ReadDeviceChoice(Vorn& v) {
  for (;;) {
    RefreshIndicators(v);
    if (!v.m.keys.KeyWaiting()) {
      v.m.keys.RestUntilKey();  // nothing typed: no need to spin
      continue;
    }
    uint8_t key = v.m.keys.ReadKey();
    if (key == kKeyExtended) {  // its scan code is not a choice
      v.m.keys.ReadKey();
      continue;
    }
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    if (key == kKeyEsc) return 3;
    if (key >= '1' && key <= '9') return key - '0';
    if (key == ':' || key == 'A') return 10;
  }
}

}  // namespace

std::string ProbeDevice(Vorn& v, int number) {
  std::string model = ProbeModel(v);
  PrintMarkup(v, R"(\15    )" + IntToText(number) + R"(.   \14)");
  v.con().Write(model);  // the drive's own bytes, not markup
  LineBreak(v);
  RefreshIndicators(v);
  return model;
}

void PORT(Vorn& v) {
  v.dev.drive_ready = false;
  PrintMarkup(v, R"(\14 -=- -=- -=- -=- -=- \15Device Select\14 -=- -=- -=- -=- -=- )");
  LineBreak(v);
  PrintMarkup(v, R"(\12 -\13[key]\12-----\13[device info]\12-----------------------------)");
  LineBreak(v);
  for (int number = 1; number <= kDevices; ++number) {
    SelectDevice(v, (number - 1) / 2, number % 2 == 0);
    ResetChannel(v, 20);
    ProbeDevice(v, number);
  }
  PrintMarkup(v, R"(\12 -----------------------------------------------------)");
  LineBreak(v);
  PrintMarkup(v, R"(\7 Press [1-9,A-Z] <ESC>=3: )");
  const int number = ReadDeviceChoice(v);
  PrintMarkup(v, IntToText(number));
  LineBreak(v);
  SelectDeviceNumber(v, number);
  ResetChannel(v, 100);
  StoreConfigKey(v, kDeviceKey, IntToText(number));
}

void ChooseStartupDevice(Vorn& v) {
  const std::string value = ReadConfigKey(v, kDeviceKey);
  const std::optional<int32_t> number =
      value.empty() ? std::nullopt : TextToInt(value);  // an empty value is not a number
  if (number && *number >= 1 && *number <= kDevices) {
    SelectDeviceNumber(v, *number);
    return;
  }
  PORT(v);
}

}  // namespace vorn
