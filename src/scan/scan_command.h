// SPDX-License-Identifier: GPL-2.0-or-later
// The SCAN command: verify the chosen range block by block, time each block, classify it.
#pragma once

namespace vorn {

struct Vorn;

void ScanCommand(Vorn& v);
// Preparation up to the ready wait: run state, identification, vo_scan.id, menu, legend, log.
bool StartScan(Vorn& v);
void PlayEndTune(Vorn& v);

}  // namespace vorn
