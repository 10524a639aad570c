// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/metrics.h"

#include <cstdio>
#include <span>

#include "device/own_file.h"
#include "report/report_json.h"

namespace vorn {
namespace {

// Composes the whole metrics text in memory and then replaces the file with it in one step.
// MetricsText puts the drive's labels on each sample through one Exposition, and adds the scan and
// SMART families only when their pointers are set. Family has to be called before Sample, which
// uses the name set last. A missing family means that nothing was measured, while a 0 is a real
// result, and the code keeps those two apart throughout.
constexpr double kSectorBytes = 512.0;

// Collects families in the order they are added. The format wants a family's samples together
// under its heading, so finish one family before starting the next. The label values are escaped
// once, in the constructor, and reused for each sample.
class Exposition {
 public:
  explicit Exposition(const DriveLabels& l)
      : drive_("device=\"" + EscapeLabelValue(l.device) + "\",model=\"" +
               EscapeLabelValue(l.model) + "\",serial=\"" + EscapeLabelValue(l.serial) + "\"") {}

  // Starts a metric family: its help line and type, once.
  Exposition& Family(std::string_view name, std::string_view type, std::string_view help) {
    name_ = name;
    // The help text goes in unescaped, so it must hold no line break or backslash.
    text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    return *this;
  }
  // One sample of the current family, with the drive's labels and `extra` ones.
  Exposition& Sample(double value, std::string_view extra = {}) {
    char number[64];
    // 17 significant digits carry a double without loss, and whole numbers of that length print
    // without an exponent: 1000204886016 stays as it is. The price is that 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(number, sizeof number, "%.17g", value);
    text_.append(name_).append("{").append(drive_);
    // `extra` must already be in name="value" form with its value escaped, as Label returns it.
    if (!extra.empty()) text_.append(",").append(extra);
    text_.append("} ").append(number).append("\n");
    return *this;
  }
  std::string Text() const { return text_; }

 private:
  std::string drive_, name_, text_;
};

std::string Label(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + EscapeLabelValue(value) + "\"";
}

void ScanMetrics(Exposition& e, const ScanRecord& r, int exit_status) {
  e.Family("vorn_scan_blocks", "gauge", "Blocks of the last scan by time class or error.");
  // Classes with no blocks get a sample of 0 too, so their series do not come and go between
  // scans.
  for (int c = 0; c < kReportClassCount; ++c)
    e.Sample(static_cast<double>(r.class_counts[static_cast<size_t>(c)]),
             Label("class", kReportClassNames[static_cast<size_t>(c)]));
  int64_t errors = 0;
  // From kTimeClass on, the classes are time-outs and errors; those before it hold blocks that
  // were read in time, however slowly.
  for (int c = kTimeClass; c < kReportClassCount; ++c)
    errors += r.class_counts[static_cast<size_t>(c)];
  e.Family("vorn_scan_failed_blocks", "gauge",
           "Blocks of the last scan that ended with an error or ran past the time-out.")
      .Sample(static_cast<double>(errors));
  int64_t repaired = 0, unrepaired = 0;
  // The conditional yields the variable itself, so the ++ raises just one of the two counters.
  for (const RemapEntry& m : r.remaps) ++(m.held ? repaired : unrepaired);
  e.Family("vorn_scan_remapped_sectors", "gauge",
           "Sectors the last scan tried to remap, by whether the repair held.")
      .Sample(static_cast<double>(repaired), Label("result", "repaired"))
      .Sample(static_cast<double>(unrepaired), Label("result", "failed"));
  e.Family("vorn_scan_sectors", "gauge", "Sectors the last scan verified.")
      .Sample(static_cast<double>(r.sectors_scanned));
  e.Family("vorn_scan_duration_seconds", "gauge", "How long the last scan took.")
      .Sample(static_cast<double>(r.duration_us) / 1e6);
  e.Family("vorn_scan_throughput_bytes_per_second", "gauge",
           "Bytes per second the last scan verified on average.")
      .Sample(MegabytesPerSecond(r.sectors_scanned, r.duration_us) * 1e6);
  e.Family("vorn_scan_finished", "gauge",
           "1 when the last scan covered its whole range, 0 when it was broken off or failed.")
      .Sample(r.ending == ScanEnding::Finished ? 1 : 0);
  e.Family("vorn_scan_exit_status", "gauge", "The exit status of the last scan's run.")
      .Sample(exit_status);
}

void SmartMetrics(Exposition& e, const SmartReading& s) {
  // A failed reading gives no SMART families at all, as zeros would look like a healthy drive.
  if (!s.error.empty()) return;
  // An attribute that is failing now outweighs a passed verdict. If the verdict is neither passed
  // nor exceeded and no attribute is failing, the family is left out.
  const bool failing = s.verdict == SmartVerdict::ThresholdExceeded || AnyFailingNow(s);
  if (failing || s.verdict == SmartVerdict::Passed)
    e.Family("vorn_smart_healthy", "gauge",
             "1 when SMART says no threshold is exceeded, 0 when one is; absent when unknown.")
        .Sample(failing ? 0 : 1);
  // This tests whether the attribute exists, not its value: a count of 0 is still written.
  if (const auto n = RawCount(s, kAttrReallocated))
    e.Family("vorn_smart_reallocated_sectors_total", "counter",
             "Sectors the drive has reallocated (SMART attribute 5, raw).")
        .Sample(static_cast<double>(*n));
  if (const auto n = RawCount(s, kAttrPending))
    e.Family("vorn_smart_pending_sectors", "gauge",
             "Sectors waiting to be reallocated (SMART attribute 197, raw).")
        .Sample(static_cast<double>(*n));
  if (const auto n = RawCount(s, kAttrUncorrectable))
    e.Family("vorn_smart_uncorrectable_sectors", "gauge",
             "Sectors the drive could not correct (SMART attribute 198, raw).")
        .Sample(static_cast<double>(*n));
}

}  // namespace

std::string EscapeLabelValue(std::string_view value) {
  std::string out;
  // One pass over the input, so the backslashes added here are not escaped again: a"b becomes
  // a\"b.
  for (char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string MetricsText(const MetricsInput& in) {
  Exposition e(in.labels);
  // The firmware is a label of this sample alone. On the other families a firmware update would
  // start new series for the same drive.
  e.Family("vorn_drive_info", "gauge", "The drive a VORN run looked at; always 1.")
      .Sample(1, Label("firmware", in.labels.firmware));
  e.Family("vorn_drive_capacity_bytes", "gauge", "The drive's capacity.")
      .Sample(static_cast<double>(in.capacity_sectors) * kSectorBytes);
  if (in.scan) ScanMetrics(e, *in.scan, in.exit_status);
  if (in.smart) SmartMetrics(e, *in.smart);
  e.Family("vorn_last_run_timestamp_seconds", "gauge", "When the last VORN run ended.")
      .Sample(static_cast<double>(in.end_time_s));
  return e.Text();
}

std::error_code WriteMetricsFile(const std::filesystem::path& file, std::string_view text) {
  // Only a view of the caller's bytes with their length: nothing is copied and no terminating zero
  // is needed, but `text` must stay valid until the call returns.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return ReplaceOwnFile(file, std::span(bytes, text.size()));
}

}  // namespace vorn
