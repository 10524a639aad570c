// The indicator row: one light per status bit and per meaningful error bit.
#pragma once

namespace vorn {

struct Vorn;

// Selects the current device, samples status (and error when not busy) into StatusFlags,
// recolours the lights in place and ticks the clock.
void RefreshIndicators(Vorn& v);
// The same without writing the device/head register first.
void RefreshIndicatorsNoSelect(Vorn& v);
// The scan panel's legend, columns 61-79, rows 5-18.
void ScanLegend(Vorn& v);

}  // namespace vorn
