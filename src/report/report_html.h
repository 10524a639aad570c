// SPDX-License-Identifier: GPL-2.0-or-later
// The scan report as one self-contained HTML page: inline CSS and SVG, no script, nothing
// fetched (its content security policy forbids every load). It prints on one A4 page and
// narrows to a phone's width.
#pragma once

#include <string>

#include "report/scan_record.h"

namespace vorn {

std::string ScanReportHtml(const ScanRecord& r);
// "11 errors, 4 warnings in 78165360 sectors; finished." and the like.
std::string ScanVerdict(const ScanRecord& r);

}  // namespace vorn
