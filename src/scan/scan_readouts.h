// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's read-outs: speed, progress, the panel's legend.
#pragma once

#include <string>

namespace vorn {

struct Vorn;

void UpdateSpeed(Vorn& v);
void ShowProgress(Vorn& v);
// The scan panel's legend, columns 61-79, rows 5-18.
void ScanLegend(Vorn& v);

// "[ 42.7% ]  [100.0% ]": the range and whole-drive percentages of the progress read-out.
std::string ProgressText(double range_percent, double whole_percent);
// The two percentages for the current position; a range of one LBA or one cylinder is 100%.
double RangePercent(const Vorn& v);
double WholePercent(const Vorn& v);

}  // namespace vorn
