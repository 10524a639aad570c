// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/attribute_table.h"

#include <algorithm>
#include <cstdio>

#include "console/cp866.h"
#include "console/text.h"
#include "smart/raw_value.h"

namespace vorn {
namespace {

// Turns the SMART data and thresholds sectors into attribute records and lays those out as console
// markup. DecodeAttributes builds the records; AttributeRows combines the state from StateOf, the
// name and format from DefinitionOf and the text from FormatRawValue into one row or two. The
// header, the rows and the width limits share one column layout, so a change to one column has to
// be made in all of them.
constexpr size_t kEntries = 30, kEntrySize = 12, kFirstEntry = 2;
constexpr size_t kLineMax = 58;  // one less than the command area, so no row wraps
constexpr size_t kNameWidth = 20;

struct KnownAttribute {
  uint8_t id;
  std::string_view name;
};

// Ids whose meaning most makers share; vendor-specific ones are shown as unknown rather
// than named wrongly.
constexpr KnownAttribute kKnown[] = {
    {1, "Raw read error rate"},   {2, "Throughput perf."},
    {3, "Spin-up time"},          {4, "Start/stop count"},
    {5, "Reallocated sectors"},   {7, "Seek error rate"},
    {8, "Seek time perf."},       {9, "Power-on time"},
    {10, "Spin retry count"},     {11, "Calibration retries"},
    {12, "Power cycle count"},    {13, "Soft read errors"},
    {184, "End-to-end errors"},   {187, "Reported uncorrected"},
    {188, "Command timeouts"},    {189, "High fly writes"},
    {190, "Airflow temp."},       {191, "G-sense errors"},
    {192, "Power-off retracts"},  {193, "Load cycles"},
    {194, "Temperature"},         {195, "ECC recovered"},
    {196, "Reallocation events"}, {197, "Pending sectors"},
    {198, "Uncorrectable"},       {199, "UDMA CRC errors"},
    {240, "Head flying hours"},   {241, "LBAs written"},
    {242, "LBAs read"},
};
// Longer names would be cut without notice in AttributeRows, so the build stops instead. "Reported
// uncorrected" fills the 20 characters exactly.
static_assert(std::all_of(std::begin(kKnown), std::end(kKnown),
                          [](const KnownAttribute& k) { return k.name.size() <= kNameWidth; }));

constexpr std::string_view kUnknownName = "(unknown)";

// An entry is the id followed by its threshold: slot 2 has its id at byte 2 + 2 * 12 = 26 and the
// threshold at 27. The same slot is tried first, then the whole sector is searched from the start.
std::optional<uint8_t> ThresholdOf(const SmartSector& thresholds, uint8_t id, size_t slot) {
  // The thresholds stand in the same slots as the attributes on every drive seen; a drive
  // that orders them otherwise is still matched by id.
  if (thresholds[kFirstEntry + slot * kEntrySize] == id)
    return thresholds[kFirstEntry + slot * kEntrySize + 1];
  for (size_t i = 0; i < kEntries; ++i)
    if (thresholds[kFirstEntry + i * kEntrySize] == id)
      return thresholds[kFirstEntry + i * kEntrySize + 1];
  // None is different from a threshold of 0: the row shows "-" for it, though StateOf treats both
  // as Ok.
  return std::nullopt;
}

std::string Padded(std::string_view text, size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string Decimal(uint64_t value) {
  return std::to_string(value);
}

std::string Hex4(uint16_t value) {
  // Four digits and the terminating zero; a 16-bit value cannot need more.
  char text[5];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

std::string Count(const std::vector<SmartAttribute>& attributes, uint8_t id) {
  const auto it = std::find_if(attributes.begin(), attributes.end(),
                               [&](const SmartAttribute& a) { return a.id == id; });
  if (it == attributes.end()) return R"(\07-)";
  // Zero and non-zero counts get different colours. The test is on the whole raw value, not on a
  // part of it.
  return (it->raw ? R"(\12)" : R"(\15)") + Decimal(it->raw);
}

}  // namespace

std::vector<SmartAttribute> DecodeAttributes(const SmartSector& data,
                                             const SmartSector* thresholds) {
  std::vector<SmartAttribute> list;
  for (size_t slot = 0; slot < kEntries; ++slot) {
    const uint8_t* e = &data[kFirstEntry + slot * kEntrySize];
    // An empty slot is skipped rather than taken as the end, because used slots may follow it.
    if (e[0] == 0) continue;
    SmartAttribute a;
    a.id = e[0];
    a.flags = static_cast<uint16_t>(e[1] | e[2] << 8);
    a.value = e[3];
    a.worst = e[4];
    // Runs from e[10] down to e[5], so the last byte ends up most significant: bytes 2A 01 00 00
    // 00 00 give 0x012A, which is 298. It relies on a.raw starting at 0.
    for (int i = 5; i >= 0; --i) a.raw = a.raw << 8 | e[5 + i];
    a.reserved = e[11];
    if (thresholds) a.threshold = ThresholdOf(*thresholds, a.id, slot);
    list.push_back(a);
  }
  return list;
}

AttributeState StateOf(const SmartAttribute& a) {
  // This test must come first: without a threshold there is nothing to compare, and the lines
  // below dereference it.
  if (!a.threshold || *a.threshold == 0) return AttributeState::Ok;
  // Checked before the worst value, since both may be at or below the threshold and the present
  // failure takes precedence. With threshold 36, value 30 is FailingNow, while value 100 with
  // worst 30 is FailedInPast.
  if (a.value <= *a.threshold) return AttributeState::FailingNow;
  if (a.worst <= *a.threshold) return AttributeState::FailedInPast;
  return AttributeState::Ok;
}

std::string_view AttributeName(uint8_t id) {
  for (const KnownAttribute& k : kKnown)
    if (k.id == id) return k.name;
  return {};
}

std::optional<int> Degrees(const SmartAttribute& a) {
  // The id alone decides whether there is a result, so callers can also use this as a test for a
  // temperature attribute.
  if (a.id != 190 && a.id != 194) return std::nullopt;
  return static_cast<int>(a.raw & 0xFF);
}

std::string AttributeHeader() {
  return R"(\11  ID )" + Padded("Attribute", kNameWidth) + " Flag Val Wst Thr Raw value";
}

AttributeDefinition DefinitionOf(const SmartAttribute& a, const AttributeDefinitions* defs) {
  // The id is 8 bits wide and the array has 256 places, so the index is always in range.
  if (defs && (*defs)[a.id]) return *(*defs)[a.id];
  const std::string_view name = AttributeName(a.id);
  // Degrees is asked only whether it has a value; a reading of 0 degrees still selects TempMinMax.
  return {std::string(name.empty() ? kUnknownName : name),
          Degrees(a) ? RawFormat::TempMinMax : RawFormat::Raw48,
          {}};
}

std::vector<std::string> AttributeRows(const SmartAttribute& a, const AttributeDefinitions* defs) {
  const AttributeState state = StateOf(a);
  // Each of the three strings is a colour code plus exactly one visible character. The width sum
  // below depends on that.
  std::string_view colour = R"(\07 )";
  if (state == AttributeState::FailingNow) colour = R"(\12!)";
  if (state == AttributeState::FailedInPast) colour = R"(\14*)";
  const AttributeDefinition def = DefinitionOf(a, defs);
  const std::string raw = FormatRawValue(a, def.format, def.byte_order);
  const std::string row = std::string(colour) + RightAligned(IntToText(a.id), 3) + " " +
                          Padded(std::string_view(def.name).substr(0, kNameWidth), kNameWidth) +
                          " " + Hex4(a.flags) + " " + RightAligned(IntToText(a.value), 3) + " " +
                          RightAligned(IntToText(a.worst), 3) + " " +
                          RightAligned(a.threshold ? IntToText(*a.threshold) : "-", 3) + " ";
  // The fixed columns come to 1 + 3 + 1 + 20 + 1 + 4 + 1 + 3 + 1 + 3 + 1 + 3 + 1 = 43, which
  // leaves 15 characters for a raw value on the same row.
  const size_t used = row.size() - (colour.size() - 1);  // the markup takes no column
  if (used + raw.size() <= kLineMax) return {row + raw};
  const std::string wrapped = raw.substr(0, kLineMax);
  // Blanks push the value to the right edge: 20 characters are preceded by 38 blanks. A value
  // longer than 58 has already been cut to its first 58.
  return {row, R"(\07)" + std::string(kLineMax - wrapped.size(), ' ') + wrapped};
}

std::string AttributeLine(const SmartAttribute& a, const AttributeDefinitions* defs) {
  std::string line;
  // The first row is never empty, so an empty `line` means no row has been added yet and the break
  // goes only between rows.
  for (const std::string& row : AttributeRows(a, defs)) line += (line.empty() ? "" : "\r\n") + row;
  return line;
}

std::string AttributeLegend() {
  return R"(\12!\07 failing now   \14*\07 failed in the past)";
}

std::string AttributeSummary(const std::vector<SmartAttribute>& attributes) {
  return R"(\07Reallocated: )" + Count(attributes, kAttrReallocated) + R"(\07  Pending: )" +
         Count(attributes, kAttrPending) + R"(\07  Uncorrectable: )" +
         Count(attributes, kAttrUncorrectable);
}

// Uses the same StateOf test as AttributeRows, so it is true exactly when some row would carry "!"
// or "*".
bool AnyMarked(const std::vector<SmartAttribute>& attributes) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [](const SmartAttribute& a) { return StateOf(a) != AttributeState::Ok; });
}

}  // namespace vorn
