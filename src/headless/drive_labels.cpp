// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/drive_labels.h"

#include <span>

#include "device/identify_decode.h"
#include "vorn.h"

namespace vorn {
namespace {

std::string Trimmed(std::string text) {
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased; the next line then has nothing left to cut.
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

}  // namespace

std::string DevicePath(const BusDescription& bus, uint16_t number) {
  const std::string n = std::to_string(number);
  switch (bus.kind) {
    case BusKind::Sgio:
      // Device numbers start at 1 and the paths at index 0; the lower bound is tested first so
      // that number - 1 cannot go below 0. An empty path falls back to the "sgio:" form.
      if (number >= 1 && number <= bus.sgio_paths.size() && !bus.sgio_paths[number - 1].empty())
        return bus.sgio_paths[number - 1];
      return "sgio:" + n;
    case BusKind::Ports:
      return "ports:" + n;
    case BusKind::Bench:
      break;
  }
  return "bench:" + n;
}

DriveLabels LabelsOf(const Vorn& v, const BusDescription& bus) {
  const std::span<const uint16_t> words(v.drive.identify);
  // Each word holds two characters: 40 for the model, 20 for the serial and 8 for the firmware
  // before trimming.
  return {.device = DevicePath(bus, v.dev.number),
          .model = Trimmed(IdentifyText(words.subspan(27, 20))),
          .serial = Trimmed(IdentifyText(words.subspan(10, 10))),
          .firmware = Trimmed(IdentifyText(words.subspan(23, 4)))};
}

}  // namespace vorn
