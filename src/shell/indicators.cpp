/*
 * Polls the drive's registers and turns their bits into StatusFlags and into lit or dark legend
 * cells. A refresh ticks the clock, writes the device/head register in one of its two forms, then
 * samples status and, unless the drive is busy, the error register. Status must be sampled first,
 * because the busy flag it stores decides whether the error register is read.
 */
#include "shell/indicators.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "device/channels.h"
#include "platform/cp866.h"
#include "shell/markup.h"
#include "shell/screen.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint8_t kLightOff = 0x08;

// One light: `width` cells from `column`, the register bit it shows, its attribute when lit and
// the flag that keeps the bit. A status of 50h lights columns 23-26 and 33-36 and turns the other
// status lights off.
struct Light {
  int column;
  int width;
  uint8_t bit;
  uint8_t on;
  bool StatusFlags::*flag;
};

constexpr std::array<Light, 8> kStatusLights{{
    {4, 3, 0x01, 0x4F, &StatusFlags::err},
    {8, 4, 0x02, 0x1F, &StatusFlags::indx},
    {13, 4, 0x04, 0x1F, &StatusFlags::corr},
    {18, 4, 0x08, 0x1F, &StatusFlags::dreq},
    {23, 4, 0x10, 0x1F, &StatusFlags::drsc},
    {28, 4, 0x20, 0x1F, &StatusFlags::wrft},
    {33, 4, 0x40, 0x1F, &StatusFlags::drdy},
    {38, 4, 0x80, 0x2F, &StatusFlags::busy},
}};

// Error register bits 3 and 5 have no light.
constexpr std::array<Light, 6> kErrorLights{{
    {50, 4, 0x01, 0x4F, &StatusFlags::amnf},
    {55, 4, 0x02, 0x4F, &StatusFlags::t0nf},
    {60, 4, 0x04, 0x4F, &StatusFlags::abrt},
    {65, 4, 0x10, 0x4F, &StatusFlags::idnf},
    {70, 4, 0x40, 0x4F, &StatusFlags::uncr},
    {75, 3, 0x80, 0x4F, &StatusFlags::bbk},
}};

// Only attribute bytes change: the legend's characters stay, the cursor does not move.
template <size_t N>
void SampleAndLight(Vorn& v, const std::array<Light, N>& lights, uint8_t value) {
  for (const Light& l : lights) {
    const bool on = (value & l.bit) != 0;
    v.flags.*l.flag = on;
    for (int k = 0; k < l.width; ++k) v.con().PutAttr(l.column + k, 1, on ? l.on : kLightOff);
  }
}

void TickClock(Vorn& v) {
  // Until `drawn` is set the clock is drawn even if the second equals the stored one; afterwards
  // only a changed second redraws it.
  const uint8_t previous = v.clock.time.second;
  v.clock.time = v.m.clock.Time();
  if (v.clock.time.second != previous || !v.clock.drawn) {
    DrawClock(v);
    v.clock.drawn = true;
  }
}

void SampleRegisters(Vorn& v) {
  // Before the first selection there is no port set to read.
  if (!v.dev.selected) return;
  SampleAndLight(v, kStatusLights, v.m.In8(v.dev.status));
  // A busy drive's error register means nothing: the error lights hold their last values.
  if (v.flags.busy) return;
  SampleAndLight(v, kErrorLights, v.m.In8(v.dev.error));
}

}  // namespace

void RefreshIndicators(Vorn& v) {
  TickClock(v);
  if (v.dev.selected) v.m.Out8(v.dev.head, LegacySelect(v.dev.device_bit));
  SampleRegisters(v);
}

// Samples whichever device the device/head register already selects.
void RefreshIndicatorsNoSelect(Vorn& v) {
  TickClock(v);
  SampleRegisters(v);
}

void ScanLegend(Vorn& v) {
  static constexpr std::array<std::string_view, 13> kLines{
      R"(\07░ - )"_cp,   R"(\07▒ - )"_cp,   R"(\07▓ - )"_cp,   R"(\02█ - )"_cp,   R"(\06█ - )"_cp,
      R"(\12█ - )"_cp,   R"(\07?=TIME - )", R"(\07x=UNC  - )", R"(\07!=ABRT - )", R"(\07S=IDNF - )",
      R"(\07A=AMNF - )", R"(\070=T0NF - )", R"(\07*=BBK  - )"};
  v.con().SetTextColor(7);
  SaveCursor(v);
  // Fourteen rows for thirteen lines: the last line break lands on the spare row, so nothing
  // scrolls.
  v.con().SetWindow(61, 5, 79, 18);
  v.con().ClearWindow();
  for (std::string_view line : kLines) {
    PrintMarkup(v, line);
    v.con().Write("\r\n");
  }
  RestoreCommandArea(v);
}

}  // namespace vorn
