// SPDX-License-Identifier: GPL-2.0-or-later
// SMART HEALTH, ERRLOG and TESTLOG: the drive's verdict, its error log and its self-test
// log, paged on the command area like ATTR.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/data_phase.h"
#include "device/indicators.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "smart/attribute_names.h"
#include "smart/attribute_table.h"
#include "smart/paged_lines.h"
#include "smart/smart_actions.h"
#include "smart/smart_logs.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr std::string_view kSeparator =
    R"(\12---------------------------------------------------------)";
constexpr uint64_t kNoLba = 0xFFFFFFFF, kNoLba48 = 0xFFFFFFFFFFFF;
constexpr int32_t kIdentifyPolls = 1000;  // 10 s, as ID waits
// The most pages of an extended log read: 256 errors, as many as most drives keep.
constexpr uint16_t kMostLogPages = 64;

std::string Hex2(uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 15]};
}

std::string Padded(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  text.append(width - text.size(), ' ');
  return text;
}

// The heading and separator of a listing; false when the drive never became ready.
std::optional<SmartResult> Begin(Vorn& v, PagedLines& page, std::string_view title) {
  if (const WaitResult wait = WaitDriveReady(v); wait != WaitResult::Completed)
    return ResultOfWait(wait);
  page.Line(R"(\14 -=- -=- -=- -=- \11)" + std::string(title) + R"(\14 -=- -=- -=- -=-)");
  page.Line(kSeparator);
  return std::nullopt;
}

// A log sector, with the wait a drive may need after the data's last word.
std::optional<SmartSectorReply> ReadLog(Vorn& v, uint8_t address, SmartResult& result) {
  SmartSectorReply log = SmartReadLog(v, address);
  result = log.reply.result;
  if (result != SmartResult::Done) return std::nullopt;
  if (log.words != kSectorWords) {
    result = SmartResult::OtherEnd;
    return std::nullopt;
  }
  return log;
}

// IDENTIFY DEVICE for its feature words, bounded at 10 s. Its waits leave the keyboard alone:
// keys typed ahead belong to the listing's pages, and a break here would leave the drive in
// the middle of its data phase.
bool QuietIdentify(Vorn& v, std::array<uint16_t, 256>& words) {
  WriteRegisters(v, {.head = v.dev.device_bit, .command = ata::kIdentifyDevice},
                 order::kHeadCommand);
  const WaitReply w = RunWait(v, {.awaited = [](const StatusFlags& f) { return f.dreq; },
                                  .polls = kIdentifyPolls,
                                  .timeout_at = kIdentifyPolls,
                                  .poll = {PollStep::Wait, PollStep::Refresh},
                                  .err_ends = true});
  if (w.result != WaitResult::Completed || w.flags.err) return false;
  ReadDataWords(v, words);
  RefreshIndicators(v);
  return true;
}

// The general purpose logging feature set, supported (word 84 bit 5) or enabled (word 87
// bit 5), from the last identification or a quiet one.
bool HasGeneralPurposeLogging(Vorn& v) {
  std::array<uint16_t, 256> words = v.drive.identify;
  if (std::all_of(words.begin(), words.end(), [](uint16_t w) { return w == 0; })) {
    if (!QuietIdentify(v, words)) return false;
  }
  auto valid = [](uint16_t w) { return (w & 0xC000) == 0x4000; };
  return (valid(words[84]) && words[84] & 0x20) || (valid(words[87]) && words[87] & 0x20);
}

// Every page of an extended log through READ LOG EXT, page 0 first; empty when the drive has
// no such log or refuses a page, so that the summary log is read instead.
std::vector<SmartSector> ReadExtLog(Vorn& v, uint8_t address) {
  if (!HasGeneralPurposeLogging(v)) return {};
  const SmartSectorReply directory = ReadLogExt(v, ata::kLogDirectory, 0);
  if (directory.reply.result != SmartResult::Done || directory.words != kSectorWords ||
      WaitCommandReady(v).result != WaitResult::Completed)
    return {};
  const uint16_t pages = std::min(LogPages(directory.sector, address), kMostLogPages);
  std::vector<SmartSector> log;
  for (uint16_t page = 0; page < pages; ++page) {
    const SmartSectorReply p = ReadLogExt(v, address, page);
    if (p.reply.result != SmartResult::Done || p.words != kSectorWords ||
        WaitCommandReady(v).result != WaitResult::Completed)
      return {};
    log.push_back(p.sector);
  }
  return log;
}

void ReportLogChecksum(PagedLines& page, const SmartSector& sector) {
  uint8_t sum = 0;
  for (uint8_t b : sector) sum = static_cast<uint8_t>(sum + b);
  if (sum) page.Line(R"(\07Log checksum: \12FAIL, )" + IntToText(sum));
}

// The attributes at or below their thresholds, as ATTR shows them.
void ShowFailingAttributes(Vorn& v, PagedLines& page) {
  const SmartSectorReply data = SmartReadData(v);
  if (data.reply.result != SmartResult::Done || data.words != kSectorWords ||
      WaitCommandReady(v) != WaitResult::Completed)
    return page.Line(R"(\14Attributes not read)");
  const SmartSectorReply thresholds = SmartReadThresholds(v);
  if (thresholds.reply.result != SmartResult::Done || thresholds.words != kSectorWords)
    return page.Line(R"(\14Thresholds not read: no attribute is judged)");
  std::vector<SmartAttribute> failing;
  for (const SmartAttribute& a : DecodeAttributes(data.sector, &thresholds.sector))
    if (StateOf(a) == AttributeState::FailingNow) failing.push_back(a);
  if (failing.empty()) return page.Line(R"(\07No attribute is at or below its threshold)");
  page.Line(R"(\07At or below the threshold:)");
  const std::optional<DriveDefinitions> names = DefinitionsForDrive(v);
  const std::string header = AttributeHeader();
  page.Line(header);
  for (const SmartAttribute& a : failing)
    for (const std::string& row : AttributeRows(a, names ? &names->defs : nullptr))
      if (!page.Row(header, row)) return;
}

std::string ErrorRow(size_t number, const LoggedError& e) {
  return R"(\07)" + RightAligned(IntToText(static_cast<int64_t>(number)), 4) + " " +
         RightAligned(IntToText(e.hours), 5) + "  " + Padded(CommandName(e.command), 17) +
         RightAligned(ErrorAddress(e), 10) + R"(  \12)" + ErrorBitNames(e.error);
}

std::string TestRow(size_t number, const LoggedSelfTest& t) {
  const uint8_t result = t.status >> 4;
  const bool failed = result >= 3 && result <= 8;
  const std::string lba = t.failing_lba == kNoLba || t.failing_lba == kNoLba48 || !failed
                              ? "-"
                              : IntToText(static_cast<int64_t>(t.failing_lba));
  return R"(\07)" + RightAligned(IntToText(static_cast<int64_t>(number)), 3) + " " +
         Padded(SelfTestName(t.subcommand), 11) + " " + (failed ? R"(\12)" : R"(\15)") +
         Padded(SelfTestResult(t.status), 19) + R"(\07)" +
         RightAligned(IntToText(int64_t{t.status & 0x0F} * 10) + "%", 4) + " " +
         RightAligned(IntToText(t.hours), 5) + " " + RightAligned(lba, 10);
}

}  // namespace

SmartResult RunSmartHealth(Vorn& v) {
  PagedLines page{v};
  if (const auto failed = Begin(v, page, "SMART health")) return *failed;
  const SmartStatusReply status = SmartReturnStatus(v);
  if (status.reply.result != SmartResult::Done) return status.reply.result;
  switch (status.health) {
    case SmartHealth::Passed:
      page.Line(R"(\07Overall health: \02PASSED)");
      break;
    case SmartHealth::ThresholdExceeded:
      page.Line(R"(\07Overall health: \12FAILING, a threshold is exceeded)");
      page.Line(R"(\12The drive predicts its own failure: copy the data off.)");
      break;
    case SmartHealth::Unknown:
      page.Line(R"(\07Overall health: \14unknown (cylinders )" + Hex2(status.cyl_low) + "h/" +
                Hex2(status.cyl_high) + "h)");
      break;
  }
  if (WaitCommandReady(v) == WaitResult::Completed) ShowFailingAttributes(v, page);
  return SmartResult::Done;
}

// Drives with the general purpose logging feature set keep more in the extended
// comprehensive error log (03h), with 48-bit addresses; the others, and drives that refuse
// it, are read through the summary log.
ErrorLog ReadErrorLog(Vorn& v, PagedLines& page, SmartResult& result) {
  if (const std::vector<SmartSector> ext = ReadExtLog(v, ata::kLogExtError); !ext.empty()) {
    for (const SmartSector& p : ext) ReportLogChecksum(page, p);
    return DecodeExtErrorLog(ext);
  }
  const auto sector = ReadLog(v, ata::kLogSummaryError, result);
  if (!sector) return {};
  ReportLogChecksum(page, sector->sector);
  return DecodeErrorLog(sector->sector);
}

SelfTestLog ReadSelfTestLog(Vorn& v, PagedLines& page, SmartResult& result) {
  if (const std::vector<SmartSector> ext = ReadExtLog(v, ata::kLogExtSelfTest); !ext.empty()) {
    for (const SmartSector& p : ext) ReportLogChecksum(page, p);
    return DecodeExtSelfTestLog(ext);
  }
  const auto sector = ReadLog(v, ata::kLogSelfTest, result);
  if (!sector) return {};
  ReportLogChecksum(page, sector->sector);
  return DecodeSelfTestLog(sector->sector);
}

SmartResult RunSmartErrorLog(Vorn& v) {
  PagedLines page{v};
  if (const auto failed = Begin(v, page, "SMART error log")) return *failed;
  SmartResult result = SmartResult::Done;
  const ErrorLog log = ReadErrorLog(v, page, result);
  if (result != SmartResult::Done) return result;
  if (log.count == 0) {
    page.Line(R"(\07Errors logged: \150)");
    return SmartResult::Done;
  }
  page.Line(R"(\07Errors logged: \12)" + IntToText(log.count) + R"(\07, the last )" +
            IntToText(static_cast<int64_t>(log.entries.size())) + " below");
  const std::string header = R"(\11  No Hours  Command                 LBA  Error)";
  page.Line(header);
  for (size_t i = 0; i < log.entries.size(); ++i)
    if (!page.Row(header, ErrorRow(log.count - i, log.entries[i]))) break;
  return SmartResult::Done;
}

SmartResult RunSmartTestLog(Vorn& v) {
  PagedLines page{v};
  if (const auto failed = Begin(v, page, "SMART self-test log")) return *failed;
  SmartResult result = SmartResult::Done;
  const SelfTestLog log = ReadSelfTestLog(v, page, result);
  if (result != SmartResult::Done) return result;
  if (log.entries.empty()) {
    page.Line(R"(\07No self-test logged)");
    return SmartResult::Done;
  }
  const std::string header = R"(\11 No Test        Result             Left Hours First fail)";
  page.Line(header);
  for (size_t i = 0; i < log.entries.size(); ++i)
    if (!page.Row(header, TestRow(i + 1, log.entries[i]))) break;
  return SmartResult::Done;
}

}  // namespace vorn
