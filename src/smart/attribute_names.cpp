// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/attribute_names.h"

#include <algorithm>
#include <array>

#include "device/identify.h"
#include "device/identify_decode.h"
#include "device/own_file.h"
#include "vorn.h"

namespace vorn {
namespace {

// Works out which attribute definitions apply to the drive in use. The database is loaded on the
// first request and kept in v.smart, so later requests reuse it or its failure. The model,
// firmware and rotation word then pick the definitions, taken from the last identification or,
// when that is blank, from a fresh one.
constexpr size_t kMaxDatabaseBytes = 16u << 20;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A plain rotation rate counts as Rotating: 7200 rpm is 0x1C20, inside the range. 0 and 0xFFFF
// fall through to Unknown, which filters out neither HDD nor SSD presets.
DriveKind KindOf(uint16_t word217) {
  if (word217 == 1) return DriveKind::SolidState;
  if (word217 >= 0x0401 && word217 <= 0xFFFE) return DriveKind::Rotating;
  return DriveKind::Unknown;
}

constexpr int32_t kIdentifyPolls = 1000;  // 10 s, as ID waits

const DriveDatabase* LoadDatabase(Vorn& v) {
  SmartSettings& s = v.smart;
  if (s.database_tried) return s.database.get();
  // Set before the attempt, so a failed load is not repeated on the next request; the caller then
  // gets null again.
  s.database_tried = true;
  if (s.drive_database.empty()) return nullptr;
  LoadDriveDatabase(s.drive_database, s.database, s.database_problem);
  return s.database.get();
}

}  // namespace

bool LoadDriveDatabase(const std::filesystem::path& file, std::shared_ptr<const DriveDatabase>& out,
                       std::string& problem) {
  OpenedFile opened = OpenOwnFileToRead(file);
  std::string text;
  if (!opened.file.is_open() || opened.file.ReadAll(text, kMaxDatabaseBytes)) {
    problem = "cannot be read";
    return false;
  }
  // Parsed into a fresh object, so `out` keeps its earlier database when the text is rejected.
  auto db = std::make_shared<DriveDatabase>();
  if (!ParseDriveDatabase(text, *db, &problem)) return false;
  out = std::move(db);
  return true;
}

std::optional<DriveDefinitions> DefinitionsForDrive(Vorn& v) {
  const DriveDatabase* db = LoadDatabase(v);
  if (!db) return std::nullopt;
  // The last identification's words; a drive not identified yet is asked quietly.
  std::array<uint16_t, 256> words = v.drive.identify;
  if (std::all_of(words.begin(), words.end(), [](uint16_t w) { return w == 0; })) {
    const IdentifyReply id = ReadIdentify(v, kIdentifyPolls);
    // If the request does not complete, the words stay zero and the lookup still goes on, with an
    // Unknown kind.
    if (id.wait == WaitResult::Completed) words = id.words;
  }
  const IdentifyFields id = DecodeIdentify(words);
  // Trimmed returns views, not copies, so `id` has to outlive both names.
  const std::string_view model = Trimmed(id.model), firmware = Trimmed(id.firmware);
  const DriveKind kind = KindOf(words[217]);
  DriveDefinitions d{DefinitionsFor(*db, model, firmware, kind), "defaults"};
  // DefinitionsFor does not tell which entry it used, so the match is made again to name the
  // source.
  if (const DriveDatabaseEntry* e = MatchDrive(*db, model, firmware))
    d.source = e->family.empty() ? std::string(model) : e->family;
  return d;
}

}  // namespace vorn
