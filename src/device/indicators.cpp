// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/indicators.h"

#include "console/lights.h"
#include "console/screen.h"
#include "device/ata.h"
#include "device/channels.h"
#include "device/device_context.h"

namespace vorn {
namespace {

void SampleRegisters(DeviceContext& v) {
  // Before the first selection there is no port set to read.
  if (!v.dev.selected) return;
  const uint8_t status = v.m.In8(v.dev.status);
  SetStatusBits(v.flags, status);
  PaintStatusLights(v, status);
  // A busy drive's error register means nothing: the error lights hold their last values.
  if (v.flags.busy) return;
  const uint8_t error = v.m.In8(v.dev.error);
  SetErrorBits(v.flags, error);
  PaintErrorLights(v, error);
}

}  // namespace

void SetStatusBits(StatusFlags& f, uint8_t status) {
  using namespace ata;
  f.status = status;
  f.err = status & kStatusErr;
  f.indx = status & kStatusIdx;
  f.corr = status & kStatusCorr;
  f.dreq = status & kStatusDrq;
  f.drsc = status & kStatusDsc;
  f.wrft = status & kStatusDf;
  f.drdy = status & kStatusDrdy;
  f.busy = status & kStatusBsy;
}

void SetErrorBits(StatusFlags& f, uint8_t error) {
  using namespace ata;
  f.error = error;
  f.amnf = error & kErrorAmnf;
  f.t0nf = error & kErrorTk0nf;
  f.abrt = error & kErrorAbrt;
  f.idnf = error & kErrorIdnf;
  f.uncr = error & kErrorUnc;
  f.bbk = error & kErrorBbk;
}

StatusFlags RefreshIndicators(DeviceContext& v) {
  TickClock(v);
  if (v.dev.selected) v.m.Out8(v.dev.head, LegacySelect(v.dev.device_bit));
  SampleRegisters(v);
  return v.flags;
}

StatusFlags RefreshIndicatorsNoSelect(DeviceContext& v) {
  TickClock(v);
  SampleRegisters(v);
  return v.flags;
}

}  // namespace vorn
