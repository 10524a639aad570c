// SPDX-License-Identifier: GPL-2.0-or-later
// What each word of SMART shows around its operation: the wait before the command, the
// heading, the questions, and the decoded sector. Each returns the operation's result.
#pragma once

#include "smart/smart_operations.h"

namespace vorn {

struct Vorn;

SmartResult RunSmartDisable(Vorn& v);
SmartResult RunSmartEnable(Vorn& v);
// Asks for 1 (enable), 0 (disable) or Esc; every other key is ignored.
SmartResult RunSmartAutosave(Vorn& v);
// Lists the sub-commands, reads a number 0-255 and asks for Y before sending it. A number
// outside 0-255 is refused with a message and sends nothing (UserBreak).
SmartResult RunSmartTest(Vorn& v);
SmartResult RunSmartData(Vorn& v);
// The attribute table: READ DATA, then READ THRESHOLDS, one line per attribute, paged.
SmartResult RunSmartAttributes(Vorn& v);
// RETURN STATUS: passed or failing, and the attributes at or below their thresholds.
SmartResult RunSmartHealth(Vorn& v);
// The summary error log: the count and, newest first, the failing command, its LBA, the
// error bits and the power-on hour.
SmartResult RunSmartErrorLog(Vorn& v);
// The self-test log, newest first: test, result, work left, hour and first failing LBA.
SmartResult RunSmartTestLog(Vorn& v);

}  // namespace vorn
