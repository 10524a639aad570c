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
#include "scan/scan_engine.h"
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
  if (s.LbaMode)
    return Percent(static_cast<double>(run.CurrentLba - s.StartLba),
                   static_cast<double>(s.EndLba - s.StartLba));
  if (run.CurrentCylinder >= LastCylinder(v)) return 100.0;
  return Percent(static_cast<double>(run.CurrentCylinder) - s.StartCylinder,
                 static_cast<double>(s.EndCylinder) - s.StartCylinder);
}

double WholePercent(const Vorn& v) {
  const ScanRunState& run = v.scan.run;
  if (v.scan_settings.LbaMode)
    return Percent(static_cast<double>(run.CurrentLba),
                   static_cast<double>(LbaCapacity(v.drive)) - 1);
  if (run.CurrentCylinder >= LastCylinder(v)) return 100.0;
  return Percent(run.CurrentCylinder, LastCylinder(v));
}

void ShowProgress(Vorn& v) {
  ScanRunState& run = v.scan.run;
  if (run.SpeedKb > kMaxShownSpeed || run.SpeedKb < 0) run.SpeedKb = 0;
  PutTextColors(v, 61, 4, 0, 7, "   [" + RightAligned(IntToText(run.SpeedKb), 7) + " kb/s]   ");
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
  run.PreviousClockSecond = run.ClockSecond;
  run.ClockSecond = v.m.clock.Time().second;
  if (run.ClockSecond == run.PreviousClockSecond) return;
  if (v.scan_settings.LbaMode) {
    run.SpeedKb = static_cast<int32_t>(
        std::clamp<int64_t>((run.CurrentLba - run.SpeedLbaMark) / 2, INT32_MIN, INT32_MAX));
    ShowProgress(v);
    run.SpeedLbaMark = run.CurrentLba;
  } else {
    const int64_t track = int64_t{run.CurrentCylinder} * v.drive.heads + run.CurrentHead;
    run.SpeedKb = static_cast<int32_t>((track - run.SpeedTrackMark) * v.drive.sectors / 2);
    ShowProgress(v);
    run.SpeedTrackMark = static_cast<int32_t>(track);
  }
}

}  // namespace vorn
