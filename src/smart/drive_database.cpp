// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/drive_database.h"

#include <charconv>

namespace vorn {
namespace {

// Skips blanks and comments from `at`; false at the end of the text or at a comment that
// never ends.
bool SkipSpace(std::string_view t, size_t& at) {
  // Each turn removes one blank or one comment, so any mixture of them is passed. On true, `at` is
  // on the first character that belongs to neither.
  while (at < t.size()) {
    const char c = t[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++at;
    } else if (t.substr(at, 2) == "//") {
      at = t.find('\n', at);
      // A line comment may end the text without a newline; the loop then stops and reports the
      // end. Otherwise `at` is left on the newline, which the next turn skips as a blank.
      if (at == std::string_view::npos) at = t.size();
    } else if (t.substr(at, 2) == "/*") {
      const size_t end = t.find("*/", at + 2);
      if (end == std::string_view::npos) return false;
      at = end + 2;
    } else {
      return true;
    }
  }
  return false;
}

// One literal from the opening quote at `at`; false when it never closes.
bool ReadLiteral(std::string_view t, size_t& at, std::string& out) {
  // Characters are appended to `out` without clearing it; the parser relies on this to join
  // adjacent literals into one field. On success `at` is just past the closing quote.
  for (++at; at < t.size(); ++at) {
    char c = t[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c == '\n') return false;
    if (c == '\\' && at + 1 < t.size()) {
      // Apart from n and t, an escaped character stands for itself: \" does not end the literal,
      // and a doubled backslash before a dot leaves \. for the regular expression.
      c = t[++at];
      if (c == 'n') c = '\n';
      if (c == 't') c = '\t';
    }
    out += c;
  }
  return false;
}

// Empty parts are kept, so positions stay meaningful: "9,,x" gives three parts, and an empty text
// gives one empty part. The parts are views into `s`, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (true) {
    const size_t end = s.find(by, at);
    parts.push_back(s.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

std::optional<RawFormat> FormatNamed(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    RawFormat format;
  } kFormats[] = {
      {"raw48", RawFormat::Raw48},
      {"raw56", RawFormat::Raw56},
      {"raw64", RawFormat::Raw64},
      {"hex48", RawFormat::Hex48},
      {"hex56", RawFormat::Hex56},
      {"hex64", RawFormat::Hex64},
      {"raw8", RawFormat::Raw8},
      {"raw16", RawFormat::Raw16},
      {"raw16(raw16)", RawFormat::Raw16Raw16},
      {"raw16(avg16)", RawFormat::Raw16Avg16},
      {"raw24(raw8)", RawFormat::Raw24Raw8},
      {"raw24/raw24", RawFormat::Raw24Raw24},
      {"raw24/raw32", RawFormat::Raw24Raw32},
      {"sec2hour", RawFormat::Sec2Hour},
      {"min2hour", RawFormat::Min2Hr},
      {"halfmin2hour", RawFormat::HalfMin2Hr},
      {"msec24hour32", RawFormat::Msec24Hour32},
      {"tempminmax", RawFormat::TempMinMax},
      {"temp10x", RawFormat::Temp10x},
  };
  for (const auto& f : kFormats)
    if (f.name == name) return f.format;
  // The names are compared exactly, including case. An unknown one makes ApplyOption drop the
  // option.
  return std::nullopt;
}

// The older short forms "-v ID,word" that name the attribute themselves.
std::optional<AttributeDefinition> ShortForm(int id, std::string_view word) {
  static constexpr struct {
    int id;  // 0: any
    std::string_view word, name;
    RawFormat format;
  } kForms[] = {
      {9, "minutes", "Power_On_Minutes", RawFormat::Min2Hr},
      {9, "seconds", "Power_On_Seconds", RawFormat::Sec2Hour},
      {9, "halfminutes", "Power_On_Half_Minutes", RawFormat::HalfMin2Hr},
      {9, "temp", "Temperature_Celsius", RawFormat::Raw48},
      {192, "emergencyretractcyclect", "Emerg_Retract_Cycle_Ct", RawFormat::Raw48},
      {193, "loadunload", "Load_Cycle_Count", RawFormat::Raw24Raw24},
      {194, "10xCelsius", "Temperature_Celsius_x10", RawFormat::Temp10x},
      {194, "unknown", "Unknown_Attribute", RawFormat::Raw48},
      {197, "increasing", "Total_Pending_Sectors", RawFormat::Raw48},
      {198, "offlinescanuncsectorct", "Offline_Scan_UNC_SectCt", RawFormat::Raw48},
      {198, "increasing", "Total_Offl_Uncorrectabl", RawFormat::Raw48},
      {200, "writeerrorcount", "Write_Error_Count", RawFormat::Raw48},
      {201, "detectedtacount", "Detected_TA_Count", RawFormat::Raw48},
      {220, "temp", "Temperature_Celsius", RawFormat::Raw48},
  };
  for (const auto& f : kForms)
    if (f.id == id && f.word == word) return AttributeDefinition{std::string(f.name), f.format, {}};
  return std::nullopt;
}

// "ID,FORMAT[:BYTEORDER][,NAME[,HDD|SSD]]" or a short form.
void ApplyOption(std::string_view arg, DriveKind kind, AttributeDefinitions& defs) {
  const std::vector<std::string_view> parts = Split(arg, ',');
  if (parts.size() < 2) return;
  int id = 0;
  const auto [end, ec] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), id);
  // The number has to fill its whole field, so "9x" is refused. The range keeps the index inside
  // the 256 definitions and leaves out 0, which marks an empty slot in the sector.
  if (ec != std::errc{} || end != parts[0].data() + parts[0].size() || id < 1 || id > 255) return;
  if (parts.size() == 2) {
    if (auto def = ShortForm(id, parts[1])) defs[id] = std::move(*def);
    return;
  }
  // A drive of Unknown kind passes both tests, so of an HDD and an SSD option for the same id the
  // later one stands.
  if (parts.size() >= 4) {
    if (parts[3] == "HDD" && kind == DriveKind::SolidState) return;
    if (parts[3] == "SSD" && kind == DriveKind::Rotating) return;
  }
  // "raw48:543210" gives the format raw48 and the byte order 543210. Without a colon, substr takes
  // the whole part and the order stays empty.
  const size_t colon = parts[1].find(':');
  const std::optional<RawFormat> format = FormatNamed(parts[1].substr(0, colon));
  // Returning here leaves whatever definition an earlier option gave this id.
  if (!format) return;
  AttributeDefinition def{std::string(parts[2]), *format, {}};
  if (colon != std::string_view::npos) def.byte_order = std::string(parts[1].substr(colon + 1));
  defs[id] = std::move(def);
}

bool Special(const DriveDatabaseEntry& e) {
  // These entries must not match as drives. DEFAULT in particular is applied separately by
  // DefinitionsFor, before the drive's own entry.
  return e.family.starts_with("USB:") || e.family.starts_with("VERSION:") ||
         e.family == "DEFAULT" || e.family.starts_with("$");
}

bool Matches(const DriveDatabase& db, size_t i, std::string_view model, std::string_view firmware) {
  // Compiling is put off until an entry is reached, and the result is kept in the mutable
  // `compiled` list, so a const database still changes here. Entries behind the first match stay
  // uncompiled.
  DriveDatabase::Compiled& c = db.compiled[i];
  const DriveDatabaseEntry& e = db.entries[i];
  if (!c.tried) {
    // Set before compiling, so an expression that throws is not tried again on the next lookup.
    c.tried = true;
    // The file's expressions are POSIX extended ones. One this library cannot take matches
    // nothing rather than failing the whole table.
    try {
      c.model = std::regex(e.model, std::regex::extended | std::regex::nosubs);
      if (!e.firmware.empty())
        c.firmware = std::regex(e.firmware, std::regex::extended | std::regex::nosubs);
      // Reached only when both expressions compiled; a bad firmware expression therefore rules out
      // the entry even if its model would match.
      c.ok = true;
    } catch (const std::regex_error&) {
      c.ok = false;
    }
  }
  if (!c.ok) return false;
  // regex_match needs the whole string: the expression "ST3" does not match the model "ST3500",
  // which a search would accept.
  if (!std::regex_match(model.begin(), model.end(), c.model)) return false;
  return e.firmware.empty() || std::regex_match(firmware.begin(), firmware.end(), c.firmware);
}

}  // namespace

bool ParseDriveDatabase(std::string_view t, DriveDatabase& out, std::string* problem) {
  auto fail = [&](std::string why) {
    if (problem) *problem = std::move(why);
    return false;
  };
  // Filled separately and moved to `out` at the end, so a failure part of the way leaves the
  // caller's database as it was.
  DriveDatabase db;
  size_t at = 0;
  while (SkipSpace(t, at)) {
    if (t[at] != '{') {
      // Anything outside the entries (a declaration, the closing brace of the table).
      ++at;
      continue;
    }
    ++at;
    // Starts with one empty field; a comma opens the next, and literals are added to the last one.
    // "ab" "cd" without a comma between them thus becomes the single field abcd.
    std::vector<std::string> fields(1);
    while (true) {
      // Covers both the end of the text and a comment that never ends, inside the braces.
      if (!SkipSpace(t, at)) return fail("an entry is not closed");
      const char c = t[at];
      if (c == '"') {
        if (!ReadLiteral(t, at, fields.back())) return fail("a string is not closed");
      } else if (c == ',') {
        fields.emplace_back();
        ++at;
      } else if (c == '}') {
        ++at;
        break;
      } else {
        return fail("an entry holds something other than strings");
      }
    }
    // A comma after the fifth string opens an empty sixth field, which is dropped here. Any other
    // count but five is refused below.
    if (!fields.empty() && fields.back().empty() && fields.size() == 6) fields.pop_back();
    if (fields.size() != 5)
      return fail("an entry has " + std::to_string(fields.size()) + " fields, not 5");
    db.entries.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
  }
  if (db.entries.empty()) return fail("holds no entries");
  // `compiled` runs parallel to `entries`: the same index must mean the same entry in both.
  db.compiled.resize(db.entries.size());
  out = std::move(db);
  return true;
}

const DriveDatabaseEntry* MatchDrive(const DriveDatabase& db, std::string_view model,
                                     std::string_view firmware) {
  // Lets a database whose entries were filled in without the parser be matched too; Matches
  // indexes `compiled` without a check of its own.
  if (db.compiled.size() != db.entries.size()) db.compiled.resize(db.entries.size());
  // The pointer returned is into db.entries, so it lasts only as long as the database and its
  // entry list are left in place.
  for (size_t i = 0; i < db.entries.size(); ++i)
    if (!Special(db.entries[i]) && Matches(db, i, model, firmware)) return &db.entries[i];
  return nullptr;
}

void ApplyPresets(std::string_view presets, DriveKind kind, AttributeDefinitions& defs) {
  std::vector<std::string_view> words;
  // Several blanks in a row produce empty parts, which would otherwise be taken for the argument
  // of "-v".
  for (std::string_view w : Split(presets, ' '))
    if (!w.empty()) words.push_back(w);
  // The bound i + 1 ignores a "-v" with nothing after it. The inner ++i consumes the argument, so
  // it is not looked at as an option itself.
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "-v") ApplyOption(words[++i], kind, defs);
}

AttributeDefinitions DefinitionsFor(const DriveDatabase& db, std::string_view model,
                                    std::string_view firmware, DriveKind kind) {
  // The order matters, because a later option replaces the definition with the same id. Ids the
  // drive's entry does not mention keep the one from DEFAULT.
  AttributeDefinitions defs;
  for (const DriveDatabaseEntry& e : db.entries)
    if (e.family == "DEFAULT") ApplyPresets(e.presets, kind, defs);
  if (const DriveDatabaseEntry* e = MatchDrive(db, model, firmware))
    ApplyPresets(e->presets, kind, defs);
  return defs;
}

}  // namespace vorn
