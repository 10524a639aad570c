// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/classify.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "console/markup.h"
#include "console/screen.h"
#include "console/text.h"
#include "scan/block_class.h"
#include "scan/remap.h"
#include "scan/scan_log.h"
#include "scan/scan_report.h"
#include "vorn.h"

namespace vorn {
namespace {

// Sorts each scanned block into timed out, failed or good, then logs it, draws it on the map and
// counts it. ClassifyBlock decides from the poll count and the drive's ERR flag and hands over to
// the failed or good path. All of them work on the block that the scan's run state names as
// current, so that state must not move on before the call ends. A remap, if enabled, comes last.
std::string BlockRangeText(const Vorn& v) {
  const ScanRunState& run = v.scan.run;
  if (v.scan_settings.lba_mode) return LbaRangeText(run.current_lba);
  return ChsRangeText(run.current_cylinder, run.current_head, v.drive.sectors);
}

void LogClassLine(Vorn& v, BlockClass c) {
  // The log prefixes end in an open bracket, which is closed here after the range.
  ScanLog(v, std::string(ClassInfo(c).log_prefix) + BlockRangeText(v) + ")");
}

// The map character, then the class's counter one up and drawn at its place on the legend
// (formatted in place: this runs once a block).
void ShowAndCount(Vorn& v, BlockClass c) {
  const BlockClassInfo& info = ClassInfo(c);
  PrintMarkup(v, MapCharacter(c, v.display));
  NoteBlockClass(v, c);
  int32_t& counter = v.scan.results.block_counters[static_cast<size_t>(c)];
  ++counter;
  // Room for any 32-bit counter: at most ten digits and a sign.
  std::array<char, 12> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), counter).ptr;
  PutTextAttr(v, info.counter_column, info.counter_row, 0x07,
              std::string_view(digits.data(), size_t(end - digits.data())));
}

void ClassifyFailedBlock(Vorn& v, const StatusFlags& f) {
  const std::array<std::pair<bool, BlockClass>, 6> bits{{{f.uncr, BlockClass::Unc},
                                                         {f.abrt, BlockClass::Abrt},
                                                         {f.idnf, BlockClass::Idnf},
                                                         {f.amnf, BlockClass::Amnf},
                                                         {f.t0nf, BlockClass::T0nf},
                                                         {f.bbk, BlockClass::Bbk}}};
  v.scan.results.block_failed = true;
  // Once for the block, however many error bits are set; each set bit still logs its own line and
  // raises its own class counter.
  ++v.scan.results.error_total;
  for (const auto& [set, c] : bits) {
    if (!set) continue;
    LogClassLine(v, c);
    ShowAndCount(v, c);
  }
}

void ClassifyGoodBlock(Vorn& v) {
  const BlockClass c = GoodBlockClass(v.scan.run.poll_count);
  const BlockClassInfo& info = ClassInfo(c);
  if (v.scan_settings.advanced_log) WriteAdvancedLog(v, info.drive_log);
  if (info.total == BlockTotal::Warning) {
    ++v.scan.results.warning_total;
    LogClassLine(v, c);
  }
  ShowAndCount(v, c);
}

}  // namespace

void ClearBlockCounters(Vorn& v) {
  // Only the class counters go to 0; the error and warning totals keep their values.
  v.scan.results.block_counters.fill(0);
}

void ClassifyBlock(Vorn& v, const StatusFlags& drive) {
  ScanResults& r = v.scan.results;
  r.block_failed = false;
  const int32_t limit = ScanBlockLimit(v);
  // ERR goes before the time-out: a block that is both late and failed is classed by its error
  // bits.
  if (v.scan.run.poll_count > limit && !drive.err) {
    ++r.error_total;
    LogClassLine(v, BlockClass::Time);
    ShowAndCount(v, BlockClass::Time);
  } else if (drive.err) {
    ClassifyFailedBlock(v, drive);
  } else {
    ClassifyGoodBlock(v);
  }
  // A timed-out block leaves block_failed false, so only blocks that ended with ERR are remapped.
  if (r.block_failed && v.scan_settings.remap_enabled) RemapBlock(v);
}

}  // namespace vorn
