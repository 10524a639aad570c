// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/seek_test.h"

#include "console/line_input.h"
#include "console/markup.h"
#include "console/text.h"
#include "device/identify.h"
#include "device/waits.h"
#include "drive/init_standby.h"
#include "features/seek.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int32_t kSeekLimit = 10;  // about 100 ms

struct SeekTestState {
  bool failed = false, broken_off = false;
};

void SeekAndCheck(Vorn& v, uint32_t lba, SeekTestState& s) {
  IssueSeek(v, lba);
  const WaitResult r = WaitSeekComplete(v, kSeekLimit);
  // Esc during the wait is kept apart from a failure, because only a failure makes CX stop the
  // drive; a time-out and a device error both count as failed.
  if (r == WaitResult::UserBreak)
    s.broken_off = true;
  else if (r != WaitResult::Completed)
    s.failed = true;
}

}  // namespace

void CX(Vorn& v) {
  I(v);
  // Read after I, which refreshes the capacity it depends on; with no capacity the target is 0 and
  // both seeks go to LBA 0.
  const uint32_t target = SeekTarget(v);
  PrintMarkup(v, R"(\07Quantum CX - rulez forever! :-))");
  LineBreak(v);
  PrintMarkup(v, R"(\15Press <ESC> to abort...)");
  LineBreak(v);
  PrintMarkup(v, R"(\07Start: )" + TimeText(v));
  LineBreak(v);
  SeekTestState s;
  while (!s.failed && !s.broken_off) {
    SeekAndCheck(v, target, s);
    // Esc in the first seek does not skip this one, so a run can end both broken off and failed;
    // the failure then decides what follows the loop.
    if (!s.failed) SeekAndCheck(v, 0, s);
    if (EscPressed(v)) s.broken_off = true;
  }
  if (s.failed) {
    PrintMarkup(v, R"(\12ERROR: Seek Test FAILED!)");
    LineBreak(v);
    PrintMarkup(v, R"(\02Stopping drive...)");
    LineBreak(v);
    v.m.clock.WaitMs(1000);
    STOP(v);
  }
  PrintMarkup(v, R"(\07Done: )" + TimeText(v));
  LineBreak(v);
}

}  // namespace vorn
