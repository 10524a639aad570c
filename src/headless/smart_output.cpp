// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/smart_output.h"

#include <cstdio>

#include "report/json_out.h"
#include "smart/smart_data.h"

namespace vorn {
namespace {

// Formats one finished SmartReading, with the drive's labels, as JSON or as a plain text table; no
// drive command is sent from here. Both forms turn on s.error, which is empty once the data sector
// was read. After an error the JSON leaves out "data", has an empty attribute list and writes null
// for counts and sectors, while the text ends with the error line.
std::string_view StateName(AttributeState s) {
  switch (s) {
    case AttributeState::FailingNow:
      return "failing-now";
    case AttributeState::FailedInPast:
      return "failed-in-past";
    case AttributeState::Ok:
      break;
  }
  return "ok";
}

// Two lowercase digits a byte, in sector order; the buffer holds the two digits and the
// terminating zero.
std::string Hex(const SmartSector& sector) {
  std::string text;
  char byte[3];
  for (uint8_t b : sector) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

// Null keeps an attribute the drive does not report apart from a count of 0.
void Count(JsonOut& j, std::string_view key, std::optional<uint64_t> raw) {
  if (raw)
    j.UInt(key, *raw);
  else
    j.Null(key);
}

std::string CountText(std::optional<uint64_t> raw) {
  return raw ? std::to_string(*raw) : "-";
}

}  // namespace

// Without a default case, a compiler that checks enum switches can point out a verdict added
// later.
std::string_view VerdictName(SmartVerdict v) {
  switch (v) {
    case SmartVerdict::Passed:
      return "passed";
    case SmartVerdict::ThresholdExceeded:
      return "threshold-exceeded";
    case SmartVerdict::Unknown:
      break;
  }
  return "unknown";
}

std::string SmartJson(const DriveLabels& labels, const SmartReading& s) {
  JsonOut j;
  j.Object()
      .String("format", "vorn-smart")
      .Int("version", kSmartFormatVersion)
      .String("device", labels.device)
      .String("model", labels.model)
      .String("serial", labels.serial)
      .String("firmware", labels.firmware)
      .Bool("supported", s.supported)
      .Bool("enabled", s.enabled);
  if (s.error.empty())
    j.Null("error");
  else
    j.String("error", s.error);
  j.String("health", VerdictName(s.verdict)).Bool("failing_now", AnyFailingNow(s));
  if (s.error.empty()) {
    // Decoded only without an error, since otherwise the sector need not hold the drive's data.
    const SmartDataFields d = DecodeSmartData(s.data.sector);
    j.Object("data")
        .Int("offline_status", d.offline_status)
        .Int("self_test_status", d.self_test_status)
        .Int("offline_seconds", d.offline_seconds)
        .Int("offline_capability", d.offline_capability)
        .Int("error_logging", d.error_logging)
        .Int("short_test_minutes", d.short_test_minutes)
        .Int("extended_test_minutes", d.extended_test_minutes)
        .Bool("checksum_valid", d.sum == 0)
        .End();
  }
  j.Bool("thresholds_read", s.have_thresholds);
  j.Array("attributes");
  for (const SmartAttribute& a : s.attributes) {
    j.Object().Int("id", a.id).String("name", AttributeName(a.id)).Int("flags", a.flags);
    j.Int("value", a.value).Int("worst", a.worst);
    // A threshold may be absent, for one when the thresholds sector was not read; null is not the
    // same as 0.
    if (a.threshold)
      j.Int("threshold", *a.threshold);
    else
      j.Null("threshold");
    j.UInt("raw", a.raw).String("state", StateName(StateOf(a))).End();
  }
  j.End();
  j.Object("counts");
  Count(j, "reallocated", RawCount(s, kAttrReallocated));
  Count(j, "pending", RawCount(s, kAttrPending));
  Count(j, "uncorrectable", RawCount(s, kAttrUncorrectable));
  j.End();
  j.Object("sectors");
  if (s.error.empty())
    j.String("data", Hex(s.data.sector));
  else
    j.Null("data");
  if (s.have_thresholds)
    j.String("thresholds", Hex(s.thresholds.sector));
  else
    j.Null("thresholds");
  // The first End closes "sectors", the second the outer object opened at the top.
  j.End().End();
  return j.Text();
}

std::string SmartSummary(const DriveLabels& labels, const SmartReading& s) {
  std::string t =
      "Device: " + labels.device + "\nModel: " + labels.model + "\nSerial: " + labels.serial + "\n";
  if (!s.error.empty()) return t + "SMART: " + s.error + "\n";
  t += "Health: " + std::string(VerdictName(s.verdict)) + "\n";
  char line[128];
  // The widths here must match those of the row format below, or the headings leave their columns.
  std::snprintf(line, sizeof line, "%3s %-24s %5s %5s %6s %15s  %s\n", "ID", "Name", "Value",
                "Worst", "Thresh", "Raw", "State");
  t += line;
  for (const SmartAttribute& a : s.attributes) {
    const std::string threshold = a.threshold ? std::to_string(*a.threshold) : "-";
    // The precision .24 cuts long names so that the columns hold. With a 15-digit raw value and
    // "failed-in-past" a row takes 80 characters, well within the buffer. The std::string copies
    // give %s a terminated string and live until the call returns.
    std::snprintf(line, sizeof line, "%3d %-24.24s %5d %5d %6s %15llu  %s\n", a.id,
                  std::string(AttributeName(a.id)).c_str(), a.value, a.worst, threshold.c_str(),
                  static_cast<unsigned long long>(a.raw),
                  std::string(StateName(StateOf(a))).c_str());
    t += line;
  }
  t += "Reallocated: " + CountText(RawCount(s, kAttrReallocated)) +
       "  Pending: " + CountText(RawCount(s, kAttrPending)) +
       "  Uncorrectable: " + CountText(RawCount(s, kAttrUncorrectable)) + "\n";
  return t;
}

}  // namespace vorn
