// Classifying each timed block: the map character, the counters, the totals and the log lines.
#pragma once

namespace vorn {

struct Vorn;

void ClearBlockCounters(Vorn& v);
void ClassifyBlock(Vorn& v);

}  // namespace vorn
