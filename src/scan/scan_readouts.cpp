// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's read-outs on the right of the screen: position, speed and progress.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "console/cp866.h"
#include "console/markup.h"
#include "console/screen.h"
#include "console/text.h"
#include "scan/block_class.h"
#include "scan/scan_readouts.h"
#include "scan/scan_settings.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr int32_t kMaxShownSpeed = 9'999'999;

std::string PercentText(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f", percent);
  return text;
}

// part / whole x 100; a whole of 0 (a range of one sector or one cylinder) means done.
double Percent(double part, double whole) {
  return whole == 0 ? 100.0 : part / whole * 100.0;
}

}  // namespace

std::string ProgressText(double range_percent, double whole_percent) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + string.
  std::string text = "[";
  text.append(PercentText(range_percent)).append("% ]  [");
  return text.append(PercentText(whole_percent)).append("% ]");
}

double RangePercent(const Vorn& v) {
  const ScanSettings& s = v.scan_settings;
  const ScanRunState& run = v.scan.run;
  if (s.lba_mode)
    return Percent(static_cast<double>(run.current_lba - s.start_lba),
                   static_cast<double>(s.end_lba - s.start_lba));
  if (run.current_cylinder >= LastCylinder(v)) return 100.0;
  return Percent(static_cast<double>(run.current_cylinder) - s.start_cylinder,
                 static_cast<double>(s.end_cylinder) - s.start_cylinder);
}

double WholePercent(const Vorn& v) {
  const ScanRunState& run = v.scan.run;
  if (v.scan_settings.lba_mode)
    return Percent(static_cast<double>(run.current_lba),
                   static_cast<double>(LbaCapacity(v.drive)) - 1);
  if (run.current_cylinder >= LastCylinder(v)) return 100.0;
  return Percent(run.current_cylinder, LastCylinder(v));
}

void ShowProgress(Vorn& v) {
  ScanRunState& run = v.scan.run;
  if (run.speed_kb > kMaxShownSpeed || run.speed_kb < 0) run.speed_kb = 0;
  PutTextColors(v, 61, 4, 0, 7, "   [" + RightAligned(IntToText(run.speed_kb), 7) + " kb/s]   ");
  PutTextColors(v, 61, 18, 0, 7, ProgressText(RangePercent(v), WholePercent(v)));
}

void ScanLegend(Vorn& v) {
  // The error classes' lines name their character; the others show their map character in
  // its colour, so the legend always shows what the map does.
  static constexpr std::array<std::string_view, 7> kErrorLines{
      R"(\07?=TIME - )", R"(\07x=UNC  - )", R"(\07!=ABRT - )", R"(\07S=IDNF - )",
      R"(\07A=AMNF - )", R"(\070=T0NF - )", R"(\07*=BBK  - )"};
  v.con().SetTextColor(7);
  SaveCursor(v);
  v.con().SetWindow(61, 5, 79, 18);
  v.con().ClearWindow();
  for (int c = 0; c < kBlockClassCount - static_cast<int>(kErrorLines.size()); ++c) {
    PrintMarkup(v, MapCharacter(static_cast<BlockClass>(c), v.display) + " - ");
    LineBreak(v);
  }
  for (std::string_view line : kErrorLines) {
    PrintMarkup(v, line);
    LineBreak(v);
  }
  RestoreCommandArea(v);
}

void UpdateSpeed(Vorn& v) {
  ScanRunState& run = v.scan.run;
  run.previous_clock_second = run.clock_second;
  run.clock_second = v.m.clock.Time().second;
  if (run.clock_second == run.previous_clock_second) return;
  if (v.scan_settings.lba_mode) {
    run.speed_kb = static_cast<int32_t>(
        std::clamp<int64_t>((run.current_lba - run.speed_lba_mark) / 2, INT32_MIN, INT32_MAX));
    ShowProgress(v);
    run.speed_lba_mark = run.current_lba;
  } else {
    const int64_t track = int64_t{run.current_cylinder} * v.drive.heads + run.current_head;
    run.speed_kb = static_cast<int32_t>((track - run.speed_track_mark) * v.drive.sectors / 2);
    ShowProgress(v);
    run.speed_track_mark = static_cast<int32_t>(track);
  }
}

}  // namespace vorn
