// SPDX-License-Identifier: GPL-2.0-or-later
// The scan as a rescue mapfile in the format ddrescue and ddrescuelog read: the drive from
// sector 0 to its end, positions and sizes in bytes. Sectors a finished verify covered are
// finished ('+'), the sector a failed command named is bad ('-'), the rest of a failed or
// timed-out block is not scraped ('/': nothing is known of it), what the scan never reached is
// not tried ('?').
#pragma once

#include <string>

#include "report/scan_record.h"

namespace vorn {

std::string ScanMapfile(const ScanRecord& r);

}  // namespace vorn
