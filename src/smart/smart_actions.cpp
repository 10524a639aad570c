// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/smart_actions.h"

#include <optional>
#include <string_view>
#include <vector>

#include "console/key_codes.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "console/screen.h"
#include "console/text.h"
#include "device/data_phase.h"
#include "device/indicators.h"
#include "device/waits.h"
#include "smart/attribute_names.h"
#include "smart/attribute_table.h"
#include "smart/help_file.h"
#include "smart/paged_lines.h"
#include "smart/smart_data.h"
#include "vorn.h"

namespace vorn {
namespace {

// Wraps SMART operations in their dialogue: wait for the drive, print a heading, ask what has to
// be asked, send the command and show what came back. The wait comes first and its failure becomes
// the result, so a command is not sent after a wait that failed. Results are returned and not put
// into words here; that is left to the caller. The attribute listing goes through PagedLines,
// which carries the row count and the Esc state from line to line, while the other words print
// directly.
constexpr std::string_view kTestSeparator =
    R"(\12----------------------------------------------------------)";
constexpr std::string_view kDataSeparator =
    R"(\12---------------------------------------------------------)";

constexpr std::string_view kTestList[] = {
    R"(\14 0       \15Execute SMART off-line routine (off-line))",
    R"(\14 1       \15Execute SMART Short self-test routine (off-line))",
    R"(\14 2       \15Execute SMART Ext. self-test routine (off-line))",
    R"(\14 3-63    \07Reserved)",
    R"(\14 64-126  \07Vendor specific)",
    R"(\14 127     \15Abort off-line mode self-test routine)",
    R"(\14 128     \07Reserved)",
    R"(\14 129     \15Execute SMART Short self-test routine (captive))",
    R"(\14 130     \15Execute SMART Ext. self-test routine (captive))",
    R"(\14 131-191 \07Reserved)",
    R"(\14 192-255 \07Vendor specific)",
};

constexpr size_t kLineInputMax = 255;

void PrintLine(Vorn& v, std::string_view markup) {
  PrintMarkup(v, markup);
  LineBreak(v);
}

// The wait before a command; a wait that did not complete is the operation's result.
std::optional<SmartResult> NotReady(WaitResult wait) {
  if (wait == WaitResult::Completed) return std::nullopt;
  return ResultOfWait(wait);
}

// Shared by disable and enable, which differ only in heading and operation. The heading is printed
// after the wait, so a failed wait leaves nothing on the screen but what the caller reports.
SmartResult RunSwitch(Vorn& v, std::string_view heading, SmartReply (*operation)(Vorn&)) {
  if (const auto failed = NotReady(WaitCommandReady(v))) return *failed;
  PrintLine(v, heading);
  return operation(v).result;
}

// One attribute may give several rows, and the first false from Row means Esc, so it leaves both
// loops at once. The first header goes through Line, which counts it towards the page; Row prints
// it again on later pages.
void ShowAttributeRows(PagedLines& page, const std::vector<SmartAttribute>& attributes,
                       const AttributeDefinitions* defs) {
  const std::string header = AttributeHeader();
  page.Line(header);
  for (const SmartAttribute& a : attributes)
    for (const std::string& row : AttributeRows(a, defs))
      if (!page.Row(header, row)) return;
}

// Which entry of the drive database named the attributes; its text is shown as it is, cut
// to the row (a backslash in it is no colour code).
std::string DatabaseLine(std::string_view source) {
  constexpr std::string_view kLabel = "Names from the drive database: ";
  // The label takes 31 of the 58 characters, which leaves 27 for the source. The cut is made
  // before the colour codes are added, as they take no room on the screen.
  std::string text(source.substr(0, 58 - kLabel.size()));
  // Each backslash becomes a slash, which keeps the length and leaves PrintMarkup no colour code
  // to find in the text.
  for (char& c : text)
    if (c == '\\') c = '/';
  return R"(\07)" + std::string(kLabel) + R"(\15)" + text;
}

void ReportChecksum(PagedLines& page, std::string_view label, const SmartSector& sector) {
  // A sum of zero is the valid case and prints nothing; any other sum is shown as a number.
  if (const uint8_t sum = SectorSum(sector))
    page.Line(R"(\07)" + std::string(label) + R"(: \12FAIL, )" + IntToText(sum));
}

}  // namespace

SmartResult RunSmartDisable(Vorn& v) {
  return RunSwitch(v, R"(\11SMART Disable Operations)", SmartDisable);
}

SmartResult RunSmartEnable(Vorn& v) {
  return RunSwitch(v, R"(\11SMART Enable Operations)", SmartEnable);
}

SmartResult RunSmartAutosave(Vorn& v) {
  if (const auto failed = NotReady(WaitCommandReady(v))) {
    LineBreak(v);
    return *failed;
  }
  PrintLine(v, R"(\11Attribute AutoSave enable/disable)");
  PrintMarkup(v, R"(\07<\141\07>=Enable, <\140\07>=Disable, <\14ESC\07>=Cancel: )");
  uint8_t key = 0;
  do {
    RefreshIndicators(v);
    key = ReadAnswerKey(v);
  } while (key != '0' && key != '1' && key != kKeyEsc);
  // This value stands for Esc; only an answer of 0 or 1 replaces it with the result of the drive's
  // command.
  SmartResult result = SmartResult::UserBreak;
  if (key == kKeyEsc) {
    PrintMarkup(v, R"(\12Cancel)");
  } else {
    const bool enable = key == '1';
    PrintMarkup(v, enable ? R"(\02Enable)" : R"(\02Disable)");
    result = SmartAutosave(v, enable).result;
  }
  LineBreak(v);
  return result;
}

SmartResult RunSmartTest(Vorn& v) {
  if (const auto failed = NotReady(WaitCommandReady(v))) return *failed;
  PrintLine(v, R"(\14 -=- -=- \11SMART Execute OFF-LINE immediate (tests)\14 -=- -=-)");
  PrintLine(v, kTestSeparator);
  for (std::string_view line : kTestList) PrintLine(v, line);
  PrintLine(v, kTestSeparator);
  PrintMarkup(v, R"(\07Select a test (0-255, blank or any symbol for cancel): )");
  RefreshIndicators(v);
  const TypedLine line = ReadTypedLine(v, kLineInputMax);
  // A line that is too long is treated like one that TextToInt does not accept: both cancel before
  // anything is sent.
  const std::optional<int32_t> number = line.too_long ? std::nullopt : TextToInt(line.text);
  if (!number) return SmartResult::UserBreak;
  // The sub-command is one byte: a larger number would go out as some other test.
  if (*number < 0 || *number > 255) {
    // The cast at the end keeps only the low byte, so 256 would be sent as 0 and start the
    // off-line routine.
    PrintLine(v, R"(\12 ! ERROR: No such test (0-255), nothing started)");
    return SmartResult::UserBreak;
  }
  PrintMarkup(v, R"(\07Starting routine )" + IntToText(*number) + R"(, press "Y" to process: )");
  // The key goes through UpperCaseText, so "y" confirms as well as "Y"; any other key cancels.
  if (UpperCaseText(std::string(1, static_cast<char>(ReadAnswerKey(v)))) != "Y") {
    PrintLine(v, R"(\15N)");
    return SmartResult::UserBreak;
  }
  PrintLine(v, R"(\15Y)");
  return SmartOfflineImmediate(v, static_cast<uint8_t>(*number)).result;
}

SmartResult RunSmartData(Vorn& v) {
  if (const auto failed = NotReady(WaitDriveReady(v))) return *failed;
  PrintLine(v, R"(\14 -=- -=- -=- -=- -=- \11SMART read data\14 -=- -=- -=- -=- -=-)");
  PrintLine(v, kDataSeparator);
  const SmartSectorReply data = SmartReadData(v);
  if (data.reply.result != SmartResult::Done) return data.reply.result;
  for (const std::string& line : SmartDataLines(data.sector)) PrintLine(v, line);
  return SmartResult::Done;
}

SmartResult RunSmartAttributes(Vorn& v) {
  if (const auto failed = NotReady(WaitDriveReady(v))) return *failed;
  PagedLines page{v};
  page.Line(R"(\14 -=- -=- -=- -=- \11SMART attributes\14 -=- -=- -=- -=-)");
  page.Line(kDataSeparator);
  const SmartSectorReply data = SmartReadData(v);
  if (data.reply.result != SmartResult::Done) return data.reply.result;
  // The drive may stay busy a moment after the data's last word.
  const WaitResult ready = WaitCommandReady(v);
  // Only the user's break ends the listing here. After any other failed wait the thresholds are
  // simply not asked for, and the attributes are still listed, without being judged.
  if (ready == WaitResult::UserBreak) return SmartResult::UserBreak;
  std::optional<SmartSectorReply> thresholds;
  if (ready == WaitResult::Completed) thresholds = SmartReadThresholds(v);
  // Thresholds count only when the command succeeded and a whole sector arrived; after a short
  // transfer attributes would be judged by bytes that the drive did not send.
  const bool have_thresholds = thresholds && thresholds->reply.result == SmartResult::Done &&
                               thresholds->words == kSectorWords;
  const std::vector<SmartAttribute> attributes =
      DecodeAttributes(data.sector, have_thresholds ? &thresholds->sector : nullptr);
  ReportChecksum(page, "CheckSum", data.sector);
  if (have_thresholds)
    ReportChecksum(page, "Thresholds checksum", thresholds->sector);
  else
    page.Line(R"(\14Thresholds not read: no attribute is judged)");
  if (attributes.empty()) {
    page.Line(R"(\14No attributes in the data sector)");
    return SmartResult::Done;
  }
  // ShowAttributeRows gets a pointer into this object, so it has to live until the table is
  // printed; the pointer is null when no definitions were found.
  const std::optional<DriveDefinitions> names = DefinitionsForDrive(v);
  if (names) page.Line(DatabaseLine(names->source));
  ShowAttributeRows(page, attributes, names ? &names->defs : nullptr);
  // The legend and the summary are printed outside the paging, so they appear even when Esc ended
  // the table.
  if (AnyMarked(attributes)) PrintLine(v, AttributeLegend());
  PrintLine(v, AttributeSummary(attributes));
  return SmartResult::Done;
}

}  // namespace vorn
