// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report_html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "report/report_json.h"
#include "report/report_text.h"

namespace vorn {
namespace {

// Renders a scan record as one HTML page with inline SVG. ScanReportHtml builds the head and the
// verdict, then joins the sections, each made by a function that reads the record and returns a
// finished piece of markup. The small helpers that build rows and sections insert their strings
// raw, so text from the drive or the system must pass through HtmlEscape before it reaches them.
// The map, its error marks and the legend share one table of colours and glyphs indexed by class
// number, and the style sheet at the end relies on the class names the builders write.
struct ClassLook {
  const char* colour;
  const char* glyph;  // error classes show their console character on black
};

// The console map's colours: shades of grey for the fast classes, then green, brown, light
// red, and the error characters in their colours.
constexpr ClassLook kLooks[kReportClassCount] = {
    {"#404040", ""},  {"#808080", ""},  {"#b4b4b4", ""},  {"#00aa00", ""},  {"#aa5500", ""},
    {"#ff5555", ""},  {"#aaaaaa", "?"}, {"#ff5555", "x"}, {"#ff55ff", "!"}, {"#00aa00", "S"},
    {"#aa5500", "A"}, {"#5555ff", "0"}, {"#aaaaaa", "*"}};
constexpr const char* kNotReachedColour = "#1c2233";
// In SVG units: 50 cells of 10 make a map 500 wide, and the page's CSS scales it to fit.
constexpr int64_t kMapColumns = 50, kCell = 10;
// Table rows past this number get the class "more", which the print rules hide to keep the paper
// version short.
constexpr size_t kPrintedRows = 12;
// Beyond these the page names how many more the JSON holds: a failing drive's thousands of
// errors would make a page no browser opens quickly.
constexpr size_t kShownRows = 500, kMaxMarks = 5'000;

std::string Num(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Int(int64_t value) {
  return std::to_string(value);
}

std::string UInt(uint64_t value) {
  return std::to_string(value);
}

// Shows the two largest units and drops the remainder: 3,725 s gives "1 h 2 min" and 75 s gives "1
// min 15 s". Under a minute it shows tenths of a second.
std::string DurationText(uint64_t us) {
  const uint64_t s = us / 1'000'000;
  if (s >= 3600) return UInt(s / 3600) + " h " + UInt(s / 60 % 60) + " min";
  if (s >= 60) return UInt(s / 60) + " min " + UInt(s % 60) + " s";
  return Num(static_cast<double>(us) / 1e6, 1) + " s";
}

std::string TimeText(uint64_t us) {
  if (us >= 1'000'000) return Num(static_cast<double>(us) / 1e6, 2) + " s";
  return Num(static_cast<double>(us) / 1e3, 1) + " ms";
}

std::string Section(std::string_view title, std::string_view body) {
  return "<section><h2>" + std::string(title) + "</h2>" + std::string(body) + "</section>\n";
}

// Cells are inserted as markup, so the caller escapes them. `more` marks a row that is shown on
// screen but not in print.
std::string Row(std::initializer_list<std::string> cells, bool more = false) {
  std::string row = more ? "<tr class=\"more\">" : "<tr>";
  for (const std::string& c : cells) row += "<td>" + c + "</td>";
  return row + "</tr>\n";
}

std::string DriveTable(const ScanRecord& r) {
  const ReportDrive& d = r.drive;
  const ReportSettings& s = r.settings;
  std::string capacity = Int(d.lba28_capacity) + " sectors (28-bit)";
  // The 48-bit capacity is left out when it is zero or negative.
  if (d.lba48_capacity > 0) capacity += ", " + Int(d.lba48_capacity) + " (48-bit)";
  const std::string range =
      s.lba_mode ? "LBA " + Int(s.start_lba) + " - " + Int(s.end_lba)
                 : "cylinders " + Int(s.start_cylinder) + " - " + Int(s.end_cylinder);
  const auto on = [](bool b) { return std::string(b ? "on" : "off"); };
  std::string t = "<table class=\"facts\">\n";
  t += Row({"Drive", HtmlEscape(d.model)}) + Row({"Serial", HtmlEscape(d.serial)}) +
       Row({"Firmware", HtmlEscape(d.firmware)}) + Row({"Capacity", capacity}) +
       Row({"Geometry", Int(d.cylinders) + " / " + Int(d.heads) + " / " + Int(d.sectors)}) +
       Row({"Bus", HtmlEscape(BusText(r.bus))}) + Row({"Range", range}) +
       Row({"Settings", std::string(s.read ? "read" : "verify") + ", time-out " +
                            Int(s.timeout_seconds) + " s, remap " + on(s.remap) + ", loop " +
                            on(s.loop) + ", standby " + on(s.standby)}) +
       Row({"Started", IsoUtcTime(r.start_time) + ", " + DurationText(r.duration_us)}) +
       Row({"VORN", HtmlEscape(r.version)});
  return t + "</table>\n";
}

std::string SurfaceMap(const ScanRecord& r) {
  const auto cells = static_cast<int64_t>(r.surface.size());
  // Rounds up so that a part-filled last row counts: 120 cells give (120 + 49) / 50 = 3 rows. The
  // minimum of 1 keeps the viewBox from having zero height when the surface is empty.
  const int64_t rows = std::max<int64_t>(1, (cells + kMapColumns - 1) / kMapColumns);
  std::string svg = "<svg class=\"map\" viewBox=\"0 0 " + Int(kMapColumns * kCell) + " " +
                    Int(rows * kCell) +
                    "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"surface map\">\n";
  for (int64_t row = 0; row < rows; ++row) {
    // Has no step of its own; col moves on by the length of the run just drawn.
    for (int64_t col = 0; col < kMapColumns;) {
      const int64_t i = row * kMapColumns + col;
      if (i >= cells) break;
      const uint8_t c = r.surface[static_cast<size_t>(i)];
      // Neighbouring cells of the same class become one wide rectangle, which keeps the SVG small.
      // A run stops at the end of the row, since a rectangle can't wrap.
      int64_t run = 1;
      while (col + run < kMapColumns && i + run < cells &&
             r.surface[static_cast<size_t>(i + run)] == c)
        ++run;
      // Not-reached is tested first because it is a marker and not a class, so it must not be
      // compared as one or used to index kLooks. Error classes get a black cell, on which the
      // marks below are drawn.
      const char* fill = c == kNotReached  ? kNotReachedColour
                         : c >= kTimeClass ? "#000000"
                                           : kLooks[c].colour;
      svg += "<rect x=\"" + Int(col * kCell) + "\" y=\"" + Int(row * kCell) + "\" width=\"" +
             Int(run * kCell) + "\" height=\"" + Int(kCell) + "\" fill=\"" + fill + "\"/>";
      col += run;
    }
    svg += "\n";
  }
  // One mark per error or time-out, at its cell, in its console character and colour; with
  // more errors than that, one mark per cell that holds any.
  const auto errors = static_cast<size_t>(std::ranges::count_if(r.blocks, IsErrorEntry));
  // Remembers which cells already have a mark; it is consulted only when the errors exceed
  // kMaxMarks.
  std::vector<bool> marked(r.surface.size());
  for (const BlockEntry& b : r.blocks) {
    // A cell size of zero would divide by zero below, so such a record gets no marks.
    if (!IsErrorEntry(b) || r.sectors_per_cell <= 0) continue;
    // A block that begins before the range is placed in the first cell. With range_first 1000 and
    // 256 sectors a cell, a block at 1600 lands in cell 600 / 256 = 2.
    const int64_t cell = (std::max(b.first, r.range_first) - r.range_first) / r.sectors_per_cell;
    if (cell >= static_cast<int64_t>(marked.size())) continue;
    if (errors > kMaxMarks && marked[static_cast<size_t>(cell)]) continue;
    marked[static_cast<size_t>(cell)] = true;
    const int worst = WorstClass(b.classes);
    // Raising the class to at least kTimeClass keeps the mark in an error colour, also for an
    // entry without any class bits, which is drawn as "E".
    const ClassLook& look = kLooks[std::max(worst, kTimeClass)];
    // x is the middle of the cell, matching the centred text-anchor in the style sheet, and y is
    // the text's baseline, one unit above the cell's bottom. Cell 57 is column 7 of row 1, so its
    // mark stands at 75, 19.
    svg += "<text class=\"error-mark\" x=\"" + Int(cell % kMapColumns * kCell + kCell / 2) +
           "\" y=\"" + Int(cell / kMapColumns * kCell + kCell - 1) + "\" fill=\"" + look.colour +
           "\">" + (b.classes ? look.glyph : "E") + "</text>\n";
  }
  return svg + "</svg>\n";
}

std::string Legend(const ScanRecord& r) {
  // Indexed by class number, in the same order as kLooks and class_counts. The labels are already
  // HTML, with '<' written as an entity, so they must not be escaped again.
  static constexpr const char* kLabels[kReportClassCount] = {
      "&lt; 3 ms",      "&lt; 10 ms", "&lt; 25 ms", "&lt; 65 ms", "&lt; 150 ms",
      "&#8805; 150 ms", "TIME",       "UNC",        "ABRT",       "IDNF",
      "AMNF",           "T0NF",       "BBK"};
  std::string html = "<ul class=\"legend\">";
  for (int c = 0; c < kReportClassCount; ++c) {
    // Error classes appear as on the map, a coloured character on black; for the time classes the
    // swatch itself has the colour.
    const bool glyph = c >= kTimeClass;
    html += std::string("<li><span class=\"swatch\" style=\"background:") +
            (glyph ? "#000" : kLooks[c].colour) + ";color:" + kLooks[c].colour + "\">" +
            kLooks[c].glyph + "</span>" + kLabels[c] + " " + Int(r.class_counts[c]) + "</li>";
  }
  html += std::string("<li><span class=\"swatch\" style=\"background:") + kNotReachedColour +
          "\"></span>not scanned</li>";
  return html + "</ul>\n";
}

std::string ThroughputCurve(const ScanRecord& r) {
  constexpr int kWidth = 500, kHeight = 120;
  // Starting at 1 keeps the division below from being by zero when there are no zones or no speed.
  // The top is then rounded up to a multiple of 10, so 87.3 MB/s gives an axis to 90.
  double top = 1;
  for (const ThroughputZone& z : r.zones)
    top = std::max(top, MegabytesPerSecond(z.sectors, z.time_us));
  top = std::ceil(top / 10) * 10;
  std::string points;
  const size_t n = r.zones.size();
  for (size_t i = 0; i < n; ++i) {
    const ThroughputZone& z = r.zones[i];
    // A zone without scanned sectors adds no point, so the line joins its neighbours directly and
    // does not drop to zero.
    if (z.sectors == 0) continue;
    // Zones are spread evenly by index from edge to edge. A single zone goes to x = 0, as n - 1
    // would be zero.
    const double x = n > 1 ? static_cast<double>(i) * kWidth / static_cast<double>(n - 1) : 0;
    // SVG y grows downwards, so speed is subtracted from the height: 45 MB/s with a top of 90
    // gives 120 - 60 = 60.
    const double y = kHeight - MegabytesPerSecond(z.sectors, z.time_us) / top * kHeight;
    points += Num(x, 1) + "," + Num(y, 1) + " ";
  }
  // The viewBox starts at -40, -10 to leave room for the axis labels left of and below the frame.
  std::string svg = "<svg class=\"chart\" viewBox=\"-40 -10 " + Int(kWidth + 50) + " " +
                    Int(kHeight + 30) + "\" role=\"img\" aria-label=\"throughput\">\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + Int(kWidth) + "\" height=\"" + Int(kHeight) +
         "\" class=\"frame\"/>\n";
  svg += "<polyline class=\"curve\" points=\"" + points + "\"/>\n";
  svg += "<text x=\"-4\" y=\"6\" class=\"axis end\">" + Num(top, 0) + "</text>";
  svg += "<text x=\"-4\" y=\"" + Int(kHeight) + "\" class=\"axis end\">0</text>";
  svg += "<text x=\"0\" y=\"" + Int(kHeight + 14) + "\" class=\"axis\">" + Int(r.range_first) +
         "</text>";
  svg += "<text x=\"" + Int(kWidth) + "\" y=\"" + Int(kHeight + 14) + "\" class=\"axis end\">" +
         Int(r.range_last) + "</text>";
  svg += "<text x=\"" + Int(kWidth / 2) + "\" y=\"" + Int(kHeight + 14) +
         "\" class=\"axis mid\">MB/s along the range (sectors)</text>\n";
  return svg + "</svg>\n";
}

std::string LatencyHistogram(const ScanRecord& r) {
  constexpr int kWidth = 500, kHeight = 100;
  const size_t n = r.latency.size();
  // At least 1, so that the logarithmic scale below is never zero.
  uint64_t most = 1;
  for (const LatencyBin& b : r.latency) most = std::max(most, b.blocks);
  const double scale = std::log10(static_cast<double>(most) + 1);
  const double w = n ? static_cast<double>(kWidth) / static_cast<double>(n) : kWidth;
  std::string svg = "<svg class=\"chart\" viewBox=\"-40 -10 " + Int(kWidth + 50) + " " +
                    Int(kHeight + 30) + "\" role=\"img\" aria-label=\"latency histogram\">\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + Int(kWidth) + "\" height=\"" + Int(kHeight) +
         "\" class=\"frame\"/>\n";
  for (size_t i = 0; i < n; ++i) {
    const uint64_t count = r.latency[i].blocks;
    if (count == 0) continue;
    // Logarithmic, so that a few slow blocks stay visible beside millions of fast ones; the + 1
    // gives a count of 1 some height. With most = 999, a count of 9 gives log 10 / log 1000 of
    // 100, or 33.3.
    const double h = std::log10(static_cast<double>(count) + 1) / scale * kHeight;
    // The last bin is drawn in the warning colour.
    const bool last = i + 1 == n;
    svg += "<rect class=\"" + std::string(last ? "bar late" : "bar") + "\" x=\"" +
           Num(static_cast<double>(i) * w, 1) + "\" y=\"" + Num(kHeight - h, 1) + "\" width=\"" +
           Num(w * 0.85, 1) + "\" height=\"" + Num(h, 1) + "\"><title>" + UInt(count) +
           " blocks</title></rect>";
  }
  // Labels at the decades: 100 us, 1 ms, 10 ms ...
  for (size_t i = 0; i < n; ++i) {
    // A bin stores only its upper bound, so its lower bound is that of the bin before. A label
    // appears only where this bound is exactly one of the decades listed.
    const uint64_t from = i == 0 ? 0 : r.latency[i - 1].below_us;
    if (from == 0 || (from != 100 && from != 1000 && from != 10'000 && from != 100'000 &&
                      from != 1'000'000 && from != 10'000'000 && from != 100'000'000))
      continue;
    svg += "<text x=\"" + Num(static_cast<double>(i) * w, 1) + "\" y=\"" + Int(kHeight + 14) +
           "\" class=\"axis mid\">" + TimeText(from) + "</text>";
  }
  // The axis shows real counts at its ends although the bars between are logarithmic.
  svg += "<text x=\"-4\" y=\"6\" class=\"axis end\">" + Int(static_cast<int64_t>(most)) +
         "</text><text x=\"-4\" y=\"" + Int(kHeight) + "\" class=\"axis end\">0</text>\n";
  return svg + "</svg>\n";
}

// The sector the drive named, and how many more the read scan found reading on after it.
std::string FailingText(const BlockEntry& b) {
  // A negative sector means that none was named.
  if (b.failing_sector < 0) return "-";
  if (b.bad_sectors.empty()) return Int(b.failing_sector);
  return Int(b.failing_sector) + " (+" + Int(static_cast<int64_t>(b.bad_sectors.size())) + " more)";
}

std::string ErrorTable(const ScanRecord& r) {
  // Counts all error entries first, since the notes under the table need the total even though the
  // loop stops early.
  const auto listed = static_cast<size_t>(std::ranges::count_if(r.blocks, IsErrorEntry));
  if (listed == 0) return "<p>No errors.</p>\n";
  std::string t =
      "<div class=\"wide\"><table "
      "class=\"list\"><tr><th>sectors</th><th>class</th><th>time</th><th>status</th>"
      "<th>error</th><th>failing sector</th></tr>\n";
  size_t shown = 0;
  for (const BlockEntry& b : r.blocks) {
    if (!IsErrorEntry(b)) continue;
    // Counts only error entries, so slow blocks in the list use up none of the rows.
    if (++shown > kShownRows) break;
    std::string classes = ClassesText(b.classes);
    if (b.scans > 1) classes += " (" + Int(b.scans) + " scans)";
    if (b.recovered) classes += ", repaired";
    t += Row({Int(b.first) + " - " + Int(b.last), classes, TimeText(b.time_us), HexByte(b.status),
              HexByte(b.error), FailingText(b)},
             shown > kPrintedRows);
  }
  t += "</table></div>\n";
  // Screen and paper show different numbers of rows, so each gets its own note and the style sheet
  // shows the right one. With 600 errors the screen says 100 more and the print says 588; with 20
  // only the print has a note, for 8.
  const auto more = [&](size_t from, const char* cls) {
    return "<p" + std::string(cls) + ">" + Int(static_cast<int64_t>(listed - from)) +
           " more in the JSON report.</p>\n";
  };
  if (listed > kShownRows) t += more(kShownRows, " class=\"screen-only\"");
  if (listed > kPrintedRows) t += more(kPrintedRows, " class=\"print-only\"");
  if (r.blocks_left_out > 0)
    t += "<p>" + Int(static_cast<int64_t>(r.blocks_left_out)) +
         " further slow or failed blocks were counted but not listed.</p>\n";
  return t;
}

std::string RemapTable(const ScanRecord& r) {
  // Returns a complete section or nothing, so a scan without remaps gets no empty heading.
  if (r.remaps.empty()) return "";
  std::string t = "<table class=\"list\"><tr><th>sector</th><th>attempts</th><th>held</th></tr>\n";
  size_t shown = 0;
  for (const RemapEntry& m : r.remaps) {
    std::string attempts;
    for (const bool ok : m.attempts) attempts += ok ? "ok " : "fail ";
    t += Row({Int(m.sector), attempts, m.held ? "yes" : "no"}, ++shown > kPrintedRows);
  }
  return Section("Remaps", t + "</table>\n");
}

// Goes into the page's style element as it stands. The selectors match class names written by the
// functions above and the tone chosen in ScanReportHtml, so rename them together. The print rules
// at the end switch .more, .screen-only and .print-only, and print-color-adjust keeps the legend's
// swatches coloured on paper.
constexpr const char* kStyle = R"(
:root{font-family:system-ui,sans-serif;font-size:14px;color:#111}
body{max-width:60rem;margin:0 auto;padding:0.8rem}
h1{font-size:1.3rem;margin:0 0 0.3rem}
h2{font-size:1rem;margin:0.8rem 0 0.3rem}
.verdict{font-size:1.1rem;font-weight:600;padding:0.3rem 0.5rem;border-left:0.4rem solid}
.verdict.good{border-color:#2a2}.verdict.warn{border-color:#c80}.verdict.bad{border-color:#d22}
table{border-collapse:collapse}
td,th{padding:0.1rem 0.5rem 0.1rem 0;text-align:left;vertical-align:top}
.facts td:first-child{color:#555}
.list{font-variant-numeric:tabular-nums;font-size:0.9rem}
.list th{border-bottom:1px solid #999}
.list td{white-space:nowrap}
.wide{overflow-x:auto}
.top{display:flex;flex-wrap:wrap;gap:0 2rem}
.top>*{flex:1 1 22rem}
svg{width:100%;height:auto;display:block}
svg.map{background:#000;max-width:40rem}
.error-mark{font:bold 9px monospace;text-anchor:middle}
.frame{fill:none;stroke:#999;stroke-width:0.5}
.curve{fill:none;stroke:#1565c0;stroke-width:1.5}
.bar{fill:#607d8b}.bar.late{fill:#d22}
.axis{font-size:9px;fill:#444}.axis.end{text-anchor:end}.axis.mid{text-anchor:middle}
.legend{list-style:none;padding:0;margin:0.3rem 0;display:flex;flex-wrap:wrap;gap:0.2rem 0.8rem;font-size:0.85rem}
.swatch{display:inline-block;width:0.9rem;height:0.9rem;margin-right:0.25rem;vertical-align:-0.15rem;
 font:bold 0.8rem/0.9rem monospace;text-align:center;print-color-adjust:exact;-webkit-print-color-adjust:exact}
.print-only{display:none}
@page{size:A4;margin:10mm}
@media print{:root{font-size:9pt}body{max-width:none;padding:0}
 .more,.screen-only{display:none}.print-only{display:block}svg.map{max-width:120mm}section{break-inside:avoid}}
)";

}  // namespace

// Returns plain text, with end_reason put in unescaped, so an HTML caller must escape the result.
// One error and no warnings in 5000 sectors reads "1 error, 0 warnings in 5000 sectors scanned;
// finished."
std::string ScanVerdict(const ScanRecord& r) {
  const int64_t errors = r.errors, warnings = r.warnings;
  std::string text = errors == 0 && warnings == 0
                         ? "No errors, no warnings"
                         : Int(errors) + (errors == 1 ? " error, " : " errors, ") + Int(warnings) +
                               (warnings == 1 ? " warning" : " warnings");
  text += " in " + Int(static_cast<int64_t>(r.sectors_scanned)) + " sectors scanned; ";
  switch (r.ending) {
    case ScanEnding::Finished:
      // The number of passes is named only when more than one was finished, as a looped scan can
      // do.
      text += r.passes_finished > 1 ? Int(r.passes_finished) + " passes finished." : "finished.";
      break;
    case ScanEnding::UserBreak:
      text += "broken off by the user at sector " + Int(r.reached) + ".";
      break;
    case ScanEnding::Error:
      text += "ended by an error" + (r.end_reason.empty() ? "" : ": " + r.end_reason) + ".";
      break;
  }
  return text;
}

std::string ScanReportHtml(const ScanRecord& r) {
  // An error ending counts as bad even with no block errors. A break by the user does not change
  // the tone: without errors or warnings it is still "good".
  const char* tone = r.errors > 0 || r.ending == ScanEnding::Error ? "bad"
                     : r.warnings > 0                              ? "warn"
                                                                   : "good";
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Scan of " +
      HtmlEscape(r.drive.model) + " " + HtmlEscape(r.drive.serial) + "</title>\n<style>" + kStyle +
      "</style>\n</head>\n<body>\n<h1>Surface scan: " + HtmlEscape(r.drive.model) + "</h1>\n";
  html += "<p class=\"verdict " + std::string(tone) + "\">" + HtmlEscape(ScanVerdict(r)) + "</p>\n";
  html += "<div class=\"top\">" + Section("Drive and settings", DriveTable(r)) +
          Section("Surface (" + Int(r.sectors_per_cell) + " sectors a cell)",
                  SurfaceMap(r) + Legend(r)) +
          "</div>\n";
  html += "<div class=\"top\">" + Section("Throughput", ThroughputCurve(r)) +
          Section("Block times", LatencyHistogram(r)) + "</div>\n";
  // RemapTable brings its own section, so it is appended without a Section call.
  html += Section("Errors", ErrorTable(r)) + RemapTable(r);
  return html + "</body>\n</html>\n";
}

}  // namespace vorn
