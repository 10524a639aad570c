#include "shell/indicators.h"

#include "shell/screen.h"
#include "vorn.h"

namespace vorn {
namespace {

void TickClock(Vorn& v) {
  const uint8_t previous_second = v.clock.time.second;
  v.clock.time = v.m.clock.Time();
  if (!v.clock.drawn || v.clock.time.second != previous_second) {
    DrawClock(v);
    v.clock.drawn = true;
  }
}

}  // namespace

// FIXME: lights come with the device layer; until then a refresh only ticks the clock.
void RefreshIndicators(Vorn& v) {
  TickClock(v);
}
void RefreshIndicatorsNoSelect(Vorn& v) {
  TickClock(v);
}

}  // namespace vorn
