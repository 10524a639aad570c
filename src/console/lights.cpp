// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/lights.h"

#include <array>

#include "console/console.h"
#include "console/text_console.h"

namespace vorn {
namespace {

constexpr uint8_t kLightOff = 0x08;

struct Light {
  int column;
  int width;
  uint8_t bit;
  uint8_t on;
};

constexpr std::array<Light, 8> kStatusLights{{
    {4, 3, 0x01, 0x4F},   // ERR
    {8, 4, 0x02, 0x1F},   // INDX
    {13, 4, 0x04, 0x1F},  // CORR
    {18, 4, 0x08, 0x1F},  // DREQ
    {23, 4, 0x10, 0x1F},  // DRSC
    {28, 4, 0x20, 0x1F},  // WRFT
    {33, 4, 0x40, 0x1F},  // DRDY
    {38, 4, 0x80, 0x2F},  // BUSY
}};

constexpr std::array<Light, 6> kErrorLights{{
    {50, 4, 0x01, 0x4F},  // AMNF
    {55, 4, 0x02, 0x4F},  // T0NF
    {60, 4, 0x04, 0x4F},  // ABRT
    {65, 4, 0x10, 0x4F},  // IDNF
    {70, 4, 0x40, 0x4F},  // UNCR
    {75, 3, 0x80, 0x4F},  // BBK
}};

// Every status read repaints the lights, and nearly always finds them as they are. Where row 1
// is as the lights left it, only the lights of the bits that changed are looked at; otherwise
// every one. A cell is written only when its attribute differs.
template <size_t N>
void Paint(Console& c, const std::array<Light, N>& lights, uint8_t value, uint8_t& shown,
           bool& known) {
  TextConsole& screen = c.con();
  LightsState& state = c.lights;
  if (state.top_row_changes != screen.TopRowChanges())
    state.status_known = state.error_known = false;  // written by someone else since
  const uint8_t changed = known ? uint8_t(value ^ shown) : uint8_t{0xFF};
  const Cell* row = &screen.Cells()[TextConsole::Index(1, 1)];
  for (const Light& l : lights) {
    if ((changed & l.bit) == 0) continue;
    const uint8_t attr = (value & l.bit) != 0 ? l.on : kLightOff;
    const Cell* cell = row + l.column - 1;
    for (int k = 0; k < l.width; ++k)
      if (cell[k].attr != attr) {
        screen.PutAttrs(l.column + k, 1, l.width - k, attr);
        break;
      }
  }
  shown = value;
  known = true;
  state.top_row_changes = screen.TopRowChanges();
}

}  // namespace

void PaintStatusLights(Console& c, uint8_t status) {
  Paint(c, kStatusLights, status, c.lights.status, c.lights.status_known);
}

void PaintErrorLights(Console& c, uint8_t error) {
  Paint(c, kErrorLights, error, c.lights.error, c.lights.error_known);
}

}  // namespace vorn
