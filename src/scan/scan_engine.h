// The SCAN command: verify the chosen range block by block, time each block, classify it.
#pragma once

#include <string>

#include "device/status_flags.h"

namespace vorn {

struct Vorn;

void ScanCommand(Vorn& v);
// Preparation up to the ready wait: run state, identification, vo_scan.id, menu, legend, log.
bool StartScan(Vorn& v);
// False when the user pressed Esc during its waits.
bool SeekBeforePass(Vorn& v);
// Logs and prints the break-off of a pass.
void ReportPassBreak(Vorn& v);
// False when the user broke the pass off with Esc.
bool RunLbaPass(Vorn& v);
bool RunChsPass(Vorn& v);
void ComputeLbaBlock(Vorn& v);
// Polls the block's command until BSY clears or the limit; returns the status it ended with.
StatusFlags TimeBlock(Vorn& v);
void UpdateSpeed(Vorn& v);
void ShowProgress(Vorn& v);
void PlayEndTune(Vorn& v);
// The scan panel's legend, columns 61-79, rows 5-18.
void ScanLegend(Vorn& v);

// "[ 42.7% ]  [100.0% ]": the range and whole-drive percentages of the progress read-out.
std::string ProgressText(double range_percent, double whole_percent);
// The two percentages for the current position; a range of one LBA or one cylinder is 100%.
double RangePercent(const Vorn& v);
double WholePercent(const Vorn& v);

}  // namespace vorn
