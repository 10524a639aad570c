// SPDX-License-Identifier: GPL-2.0-or-later
// The drive database: parsing its C source, matching model and firmware, the presets and raw
// formats; then the real file Debian installs against smartctl's names for the real drives of
// the shared test data.
#include "smart/drive_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "device/identify_decode.h"
#include "sim/bench.h"
#include "sim/sector_file.h"
#include "smart/attribute_table.h"
#include "smart/raw_value.h"
#include "smart/smart_settings.h"
#include "support/device_harness.h"
#include "support/files.h"

namespace vorn::test {
namespace {

// A small database in the file's own form: comments, adjacent literals, escapes, the version
// and DEFAULT entries, a USB entry, and entries that only a firmware or only a model tells.
constexpr std::string_view kDatabase = R"db(/*
 * header comment { "not", "an", "entry", "", "" }
 */
  { "VERSION: 1.0", "-", "-", "Version information", "" },
  { "DEFAULT",
    "-", "-",
    "Default settings",
    "-v 1,raw48,Raw_Read_Error_Rate "
    "-v 7,raw48,Seek_Error_Rate,HDD " // rotating drives only
    "-v 9,raw24(raw8),Power_On_Hours "
    "-v 194,tempminmax,Temperature_Celsius "
    "-v 233,raw48,Media_Wearout_Indicator,SSD"
  },
  { "USB: Some bridge", "0x1234:0x5678", "", "", "-d sat" },
  { "$Hidden family", "ACME 1000", "", "", "-v 1,raw48,Hidden" },
  { "Acme \"Quiet\" 1000 (old firmware)",
    "ACME 10[0-9]{2}", "A\\.0[12]", "",
    "-F xerrorlba -v 9,minutes -v 1,hex48,Read_Errors -v 5,raw24/raw32:210zr54,Realloc"
  },
  { "Acme 1000", "ACME 10[0-9]{2}", "", "", "-v 12,raw16(raw16),Power_Cycles" },
  { "", "(ACME|BETA) broken[", "", "", "-v 1,raw48,Never" },
};
)db";

// A parse failure is reported through EXPECT, so the calling test carries on with whatever the
// parser left in the database, and later checks may fail as a consequence.
DriveDatabase Parsed(std::string_view text = kDatabase) {
  DriveDatabase db;
  std::string problem;
  EXPECT_TRUE(ParseDriveDatabase(text, db, &problem)) << problem;
  return db;
}

// The good text is checked for what survives parsing, the bad texts for the exact wording of each
// refusal.
TEST(DriveDatabase, ParsesEntriesWithCommentsJoinedLiteralsAndEscapes) {
  const DriveDatabase db = Parsed();
  // Seven counts the VERSION, DEFAULT, USB and hidden entries too, as well as the last one, whose
  // expression cannot compile. Parsing keeps them all; leaving them out is the business of
  // matching. The braces inside the header comment add nothing.
  ASSERT_EQ(db.entries.size(), 7u);
  EXPECT_EQ(db.entries[1].family, "DEFAULT");
  // The searched text spans two literals with a // comment between them, so it is found only if
  // the literals are joined directly and the comment is dropped. The single space comes from the
  // end of the first literal.
  EXPECT_NE(db.entries[1].presets.find("Seek_Error_Rate,HDD -v 9,raw24"), std::string::npos);
  EXPECT_EQ(db.entries[4].family, R"(Acme "Quiet" 1000 (old firmware))");
  // The database source spells the backslash twice, as C does. After unescaping one is left, and
  // the regular expression needs exactly that one to make the dot literal.
  EXPECT_EQ(db.entries[4].firmware, R"(A\.0[12])");

  const struct {
    std::string_view text, problem;
  } bad[] = {
      {"", "holds no entries"},
      {R"({ "a", "b", "c", "d" })", "an entry has 4 fields, not 5"},
      {R"({ "a", "b", "c", "d", "e" )", "an entry is not closed"},
      {R"({ "a", "b", "c", "d", "e)", "a string is not closed"},
      {R"({ "a", b, "c", "d", "e" })", "an entry holds something other than strings"},
      {"/* never closed { \"a\" }", "holds no entries"},
  };
  // Each text gets a fresh database and message, so nothing carries over from the case before. In
  // the last text the open comment swallows the rest, which is why it is reported as holding no
  // entries and not as an unclosed string or entry.
  for (const auto& c : bad) {
    DriveDatabase refused;
    std::string problem;
    EXPECT_FALSE(ParseDriveDatabase(c.text, refused, &problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

TEST(DriveDatabase, MatchesWholeModelAndFirmwareFirstEntryWinning) {
  const DriveDatabase db = Parsed();
  const struct {
    std::string_view model, firmware, family;  // empty family: no match
  } cases[] = {
      {"ACME 1042", "A.01", R"(Acme "Quiet" 1000 (old firmware))"},
      {"ACME 1042", "A.03", "Acme 1000"},  // the firmware rules the first entry out
      {"ACME 1042", "AX01", "Acme 1000"},  // an escaped dot is a dot
      {"ACME 1000", "B.01", "Acme 1000"},  // the hidden ($) entry is skipped
      {"ACME 10421", "A.01", ""},          // the whole model must match
      {"XACME 1042", "A.01", ""},
      {"0x1234:0x5678", "", ""},  // USB entries name bridges, not drives
      {"-", "-", ""},             // nor do the version and DEFAULT entries
      {"BETA broken[", "", ""},   // an expression that does not compile
  };
  for (const auto& c : cases) {
    // A null result means that no entry fits; it is turned into an empty family so that hits and
    // misses can share one table.
    const DriveDatabaseEntry* e = MatchDrive(db, c.model, c.firmware);
    EXPECT_EQ(e ? e->family : "", c.family) << c.model << " " << c.firmware;
  }
}

TEST(DriveDatabase, PresetsLayerDefaultsUnderTheMatchAndKeepTheirFormats) {
  const DriveDatabase db = Parsed();
  // Firmware A.02 fits A\.0[12], so the old-firmware entry supplies the presets and the later Acme
  // 1000 entry, which fits the model as well, is not consulted.
  const AttributeDefinitions old = DefinitionsFor(db, "ACME 1042", "A.02", DriveKind::Rotating);
  // These are fatal checks because the lines below dereference the definitions. Attributes 7 and
  // 194 come from DEFAULT alone, while 1 and 9 are in both places and 5 only in the matched entry.
  ASSERT_TRUE(old[1] && old[9] && old[5] && old[194] && old[7]);
  // DEFAULT calls attribute 1 Raw_Read_Error_Rate with raw48; the matched entry replaces both the
  // name and the format.
  EXPECT_EQ(old[1]->name, "Read_Errors");
  EXPECT_EQ(old[1]->format, RawFormat::Hex48);
  EXPECT_EQ(old[9]->name, "Power_On_Minutes");  // the short form names it
  EXPECT_EQ(old[9]->format, RawFormat::Min2Hr);
  EXPECT_EQ(old[5]->format, RawFormat::Raw24Raw32);
  EXPECT_EQ(old[5]->byte_order, "210zr54");
  EXPECT_EQ(old[194]->name, "Temperature_Celsius");
  EXPECT_FALSE(old[233]);  // SSD only
  EXPECT_FALSE(old[12]);   // the other entry's
  // Firmware Z fails the first Acme entry's expression, so the second one matches. It defines only
  // attribute 12, and everything else seen here is from DEFAULT.
  const AttributeDefinitions ssd = DefinitionsFor(db, "ACME 1042", "Z", DriveKind::SolidState);
  EXPECT_FALSE(ssd[7]);  // HDD only
  EXPECT_TRUE(ssd[233]);
  EXPECT_EQ(ssd[12]->format, RawFormat::Raw16Raw16);
  // The minutes preset belongs to the old-firmware entry, so here the default name for attribute 9
  // stands.
  EXPECT_EQ(ssd[9]->name, "Power_On_Hours");
  // No entry fits this model, so only DEFAULT applies.
  const AttributeDefinitions unknown = DefinitionsFor(db, "OTHER", "", DriveKind::Unknown);
  EXPECT_TRUE(unknown[7] && unknown[233]);  // a drive of unknown kind takes both
}

// Builds an attribute whose value is 100 and worst 90, so a byte order that picks the value has a
// known byte to show. The reserved byte is a parameter because Hex56 prints it.
SmartAttribute WithRaw(uint64_t raw, uint8_t reserved = 0) {
  SmartAttribute a;
  a.id = 9;
  a.value = 0x64;
  a.worst = 0x5A;
  a.raw = raw;
  a.reserved = reserved;
  return a;
}

// The bracketed part of a split format is left out when its words are zero: 0x000500000045 gives
// "69 (5 0)", but plain 69 gives "69".
TEST(RawValue, FormatsAsTheDatabaseNamesThem) {
  const struct {
    RawFormat format;
    std::string_view order;
    uint64_t raw;
    std::string_view text;
  } cases[] = {
      {RawFormat::Raw48, "", 0xFFFFFFFFFFFF, "281474976710655"},
      {RawFormat::Hex48, "", 0x0A0B0C, "0x0000000a0b0c"},
      {RawFormat::Raw8, "", 0x010203040506, "1 2 3 4 5 6"},
      {RawFormat::Raw16, "", 0x000100020003, "1 2 3"},
      {RawFormat::Raw16Raw16, "", 0x000500000045, "69 (5 0)"},
      {RawFormat::Raw16Raw16, "", 69, "69"},
      {RawFormat::Raw16Avg16, "", 0x00000120001C, "28 (avg 288)"},
      {RawFormat::Raw24Raw8, "", 0x0102030000FF, "255 (1 2 3)"},
      {RawFormat::Raw24Raw8, "", 7326, "7326"},
      {RawFormat::Raw24Raw24, "", 0x000005000007, "5/7"},
      {RawFormat::Min2Hr, "", 121017, "2016h+57m"},
      {RawFormat::Sec2Hour, "", 3725, "1h+02m+05s"},
      {RawFormat::HalfMin2Hr, "", 245, "2h+02m"},
      {RawFormat::Msec24Hour32, "", 0x01F400000003, "3h+00m+00.500s"},
      {RawFormat::Temp10x, "", 345, "34.5"},
      // A byte order picks bytes: here raw bytes 1 and 0 after a zero and the value.
      {RawFormat::Raw48, "zv10", 0x0102, "6553858"},
      {RawFormat::Hex56, "", 0x010203040506, "0x07010203040506"},
  };
  // Every row has reserved byte 7, which shows only in the Hex56 text, as its leading 07. For the
  // order zv10 the bytes are 00, 64, 01 and 02 in hex, and 0x00640102 is 6553858. For Min2Hr,
  // 121017 minutes are 2016 full hours (120960 minutes) and 57 left over.
  for (const auto& c : cases)
    EXPECT_EQ(FormatRawValue(WithRaw(c.raw, 7), c.format, c.order), c.text) << c.text;
}

// The current temperature is in the lowest byte. In 0x0036000F001C the words from the low end are
// 28, 15 and 54. A negative minimum is a signed word, FFFF being -1, and then two dots replace the
// dash so that it cannot be read as a minus sign.
TEST(RawValue, TemperaturesShowTheirRangeWhereTheRawValueHoldsOne) {
  const struct {
    uint64_t raw;  // bytes 5..0
    std::string_view text;
  } cases[] = {
      {0x00000000002F, "47"},
      {0x0036000F001C, "28 (15-54)"},  // lowest word 2, highest word 4
      {0x000F0036001C, "28 (15-54)"},  // the other way round
      {0x002FFFFF0022, "34 (-1..47)"},
      {0x000022220022, "34 (34-34)"},       // two bytes after the current one
      {0x001400000022, "34 (0 20 0 0 0)"},  // no plausible range: the bytes as they are
      {0x4E2826250026, "38 (78 40 38 37 0)"},
  };
  // When no range is accepted, the five upper bytes are printed from the highest down:
  // 0x4E2826250026 gives 38, then 78 40 38 37 0.
  for (const auto& c : cases)
    EXPECT_EQ(FormatRawValue(WithRaw(c.raw), RawFormat::TempMinMax, ""), c.text) << c.text;
}

// --- the real database against smartctl's names for the real drives ---

struct SmartctlRow {
  int id = 0;
  std::string name, raw;
};

// Reads a saved smartctl report in two passes over one stream: up to the ID# heading for the
// family, then the attribute rows up to the first blank line. The family is left untouched if the
// report has no such line, so callers pass in an empty string.
std::vector<SmartctlRow> SmartctlRows(const std::filesystem::path& file, std::string& family) {
  std::ifstream in(file);
  std::string line;
  std::vector<SmartctlRow> rows;
  // Thirteen is the length of "Model Family:", so the search for the first non-blank starts just
  // after the colon. The heading line itself is consumed here and never reaches the row loop.
  while (std::getline(in, line) && !line.starts_with("ID#"))
    if (line.starts_with("Model Family:")) family = line.substr(line.find_first_not_of(' ', 13));
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream f(line);
    SmartctlRow r;
    std::string flags, value, worst, thresh, type, updated, when;
    f >> r.id >> r.name >> flags >> value >> worst >> thresh >> type >> updated >> when;
    // The raw value is the last column and may hold spaces, as in "28 (Min/Max 15/54)", so the
    // rest of the line is taken whole instead of one word.
    std::getline(f >> std::ws, r.raw);
    rows.push_back(r);
  }
  return rows;
}

// smartctl writes a temperature's range as "(Min/Max 15/54)"; VORN as "(15-54)".
std::string AsVorn(std::string raw) {
  // Example: "28 (Min/Max 15/54)" becomes "28 (15-54)", and "34 (Min/Max -1/47)" becomes "34
  // (-1..47)". Text without the marker is returned unchanged.
  const size_t at = raw.find("(Min/Max ");
  if (at == std::string::npos) return raw;
  // The marker is nine characters long and has a slash of its own, so the search must start after
  // it to find the one between the two numbers.
  const size_t slash = raw.find('/', at + 9);
  const std::string lo = raw.substr(at + 9, slash - at - 9);
  const std::string hi = raw.substr(slash + 1, raw.find(')', slash) - slash - 1);
  return raw.substr(0, at) + "(" + lo + (lo.starts_with("-") ? ".." : "-") + hi + ")";
}

TEST(DebianDriveDatabase, NamesAndRawValuesOfTheRealDrivesAgreeWithSmartctl) {
  const std::filesystem::path file(kDebianDriveDatabase);
  const std::filesystem::path data = std::filesystem::path(VORN_TESTDATA_DIR) / "drives";
  // Both the installed database and the shared drive data are optional on a machine, so the test
  // is skipped, not failed, when either is absent.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file << " (smartmontools)";
  if (!std::filesystem::is_directory(data / "smart")) GTEST_SKIP() << "no shared test data";
  DriveDatabase db;
  std::string problem;
  ASSERT_TRUE(ParseDriveDatabase(ReadFile(file), db, &problem)) << problem;
  EXPECT_GT(db.entries.size(), 500u);
  // These counts are checked at the end, because a loop that skipped every drive would otherwise
  // pass without comparing anything.
  int drives = 0, matched = 0;
  for (const auto& e : std::filesystem::directory_iterator(data / "smart")) {
    const std::string base = e.path().filename().string();
    if (!base.ends_with(".smartctl.txt")) continue;
    // Thirteen is the length of ".smartctl.txt". The remaining name finds the same drive's
    // identify, data and threshold files.
    const std::string name = base.substr(0, base.size() - 13);
    std::array<uint16_t, 256> words{};
    std::string error;
    // A report without a usable identify file is passed over before it is counted, since model and
    // firmware are needed for the match.
    if (!sim::LoadIdentifyFile(data / "identify" / (name + ".hex"), words, error)) continue;
    SCOPED_TRACE(name);
    ++drives;
    std::string family;
    const std::vector<SmartctlRow> rows = SmartctlRows(e.path(), family);
    const IdentifyFields id = DecodeIdentify(words);
    const DriveDatabaseEntry* entry = MatchDrive(db, id.model, id.firmware);
    // A drive without a match must be one for which smartctl printed no family, as both sides are
    // then empty.
    EXPECT_EQ(entry ? entry->family : "", family);
    matched += entry != nullptr;
    // IDENTIFY word 217 is the rotation rate: 1 means no rotation, and a figure such as 7200 is
    // revolutions per minute. Other values up to 0x400 say nothing usable, and the unknown kind
    // then takes both the HDD and the SSD presets.
    const DriveKind kind = words[217] == 1      ? DriveKind::SolidState
                           : words[217] > 0x400 ? DriveKind::Rotating
                                                : DriveKind::Unknown;
    const AttributeDefinitions defs = DefinitionsFor(db, id.model, id.firmware, kind);
    SmartSector sector{}, thresholds{};
    ASSERT_TRUE(sim::LoadSectorFile(data / "smart" / (name + ".hex"), sector));
    ASSERT_TRUE(sim::LoadSectorFile(data / "smart" / (name + ".thresholds.hex"), thresholds));
    const std::vector<SmartAttribute> attributes = DecodeAttributes(sector, &thresholds);
    // Rows and attributes are paired by position below, so differing counts must end the test
    // before the indexing starts.
    ASSERT_EQ(attributes.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].id);
      const AttributeDefinition def = DefinitionOf(attributes[i], &defs);
      // This is smartctl's placeholder for an attribute it has no name for, so there is no name to
      // compare. The raw value is still checked.
      if (rows[i].name != "Unknown_Attribute") {
        EXPECT_EQ(def.name, rows[i].name);
      }
      EXPECT_EQ(FormatRawValue(attributes[i], def.format, def.byte_order), AsVorn(rows[i].raw));
    }
  }
  EXPECT_GE(drives, 15);
  EXPECT_GE(matched, 15);
}

// Without any database the built-in formats still give the temperatures as smartctl reads
// them from the same bytes.
TEST(RawValue, RealDrivesTemperaturesAgreeWithSmartctl) {
  const std::filesystem::path data = std::filesystem::path(VORN_TESTDATA_DIR) / "drives/smart";
  if (!std::filesystem::is_directory(data)) GTEST_SKIP() << "no shared test data at " << data;
  int temperatures = 0;
  for (const auto& e : std::filesystem::directory_iterator(data)) {
    const std::string base = e.path().filename().string();
    if (!base.ends_with(".smartctl.txt")) continue;
    const std::string name = base.substr(0, base.size() - 13);
    SCOPED_TRACE(name);
    std::string family;
    const std::vector<SmartctlRow> rows = SmartctlRows(e.path(), family);
    SmartSector sector{};
    ASSERT_TRUE(sim::LoadSectorFile(data / (name + ".hex"), sector));
    // No thresholds are passed because only raw values are compared here.
    const std::vector<SmartAttribute> attributes = DecodeAttributes(sector, nullptr);
    ASSERT_EQ(attributes.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // Only the two temperature attributes are compared; the formats of others can depend on a
      // drive's database entry, which this test does without.
      if (rows[i].id != 190 && rows[i].id != 194) continue;
      const AttributeDefinition def = DefinitionOf(attributes[i], nullptr);
      EXPECT_EQ(FormatRawValue(attributes[i], def.format, def.byte_order), AsVorn(rows[i].raw));
      ++temperatures;
    }
  }
  EXPECT_GE(temperatures, 15);
}

// The first file is never created and the second holds only a comment, so one case fails on
// reading and the other on parsing.
TEST(DriveDatabaseOption, AFileThatCannotBeUsedEndsTheProgramWithOneLine) {
  TempDir dir;
  std::ofstream(dir.path() / "empty.h") << "/* nothing here */\n";
  const struct {
    std::string file, says;
  } cases[] = {
      {(dir.path() / "missing.h").string(), "the drive database cannot be read"},
      {(dir.path() / "empty.h").string(), "the drive database holds no entries"},
  };
  for (const auto& c : cases) {
    // The real program is run through the shell with no input and its output discarded. Each run
    // overwrites the same stderr file, so the text read back belongs to the current case alone.
    const std::string command = std::string(VORN_BINARY) + " --drivedb " + c.file +
                                " </dev/null >/dev/null 2>" + (dir.path() / "stderr").string();
    const int status = std::system(command.c_str());
    // The exit status means something only if the process ended by itself, so that is tested
    // first; a crash by signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    // Comparing the whole file proves that the message is one line with nothing before or after
    // it.
    EXPECT_EQ(ReadFile(dir.path() / "stderr"), "vorn: " + c.file + ": " + c.says + "\n");
  }
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// ATTR end to end with a database of the run: a drive not identified yet is matched by the
// model IDENTIFY gives, names and formats come from its entry over the defaults, and the
// temperature rows keep every column in place.
TEST(AttributeTableWithDatabase, NamesFormatsAndAlignedTemperatureRows) {
  TempDir files;
  std::ofstream(files.path() / "drivedb.h") << R"db(
  { "DEFAULT", "-", "-", "Default settings",
    "-v 5,raw16(raw16),Reallocated_Sector_Ct -v 190,tempminmax,Airflow_Temperature_Cel "
    "-v 194,tempminmax,Temperature_Celsius" },
  { "VORN test drives", "VORN T[0-9]+", "", "", "-v 9,min2hour,Power_On_Minutes" },
)db";
  SmartSector data{};
  const struct {
    uint8_t id;
    uint64_t raw;
  } table[] = {{5, 0}, {9, 121017}, {190, 0x0025001B0022}, {194, 0x4E2826250026}};
  // Lays out 12-byte entries from offset 2: id, flags, value, worst, then six raw bytes with the
  // lowest first. For attribute 9, 121017 is 0x01D8B9 and is stored as B9 D8 01 00 00 00.
  for (size_t i = 0; i < std::size(table); ++i) {
    uint8_t* e = &data[2 + 12 * i];
    e[0] = table[i].id;
    e[1] = 0x22;
    e[3] = e[4] = 100;
    for (int b = 0; b < 6; ++b) e[5 + b] = static_cast<uint8_t>(table[i].raw >> (8 * b));
  }
  std::ofstream(files.path() / "data.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), 512);
  // The model fits the expression VORN T[0-9]+ of the database written above, which is what brings
  // in the minutes format for attribute 9.
  BenchScenario s(
      "[[drive]]\ndevice = 1\nmodel = \"VORN T100\"\ncapacity = 100800\n"
      "media = \"t.img\"\nsmart_data = \"" +
      (files.path() / "data.bin").string() + "\"\n");
  s.h.v.smart.drive_database = files.path() / "drivedb.h";
  s.StartOn(1);
  s.h.Command("cls");
  s.h.Command("smart attr");
  // The table is searched for by its first line, so the test does not depend on how many lines
  // come before it. If it never appears, the search stops at row 24 and the comparison fails.
  int row = 3;
  while (row < 24 && !s.h.Row(row).starts_with("Names from")) ++row;
  // Names are cut to 20 characters to hold the columns. The raw value of 194 holds no plausible
  // range, and its long text moves to a line of its own at the right. Pending and Uncorrectable
  // show a dash because the sector has no attributes for them, whereas Reallocated has a real
  // zero.
  EXPECT_EQ(s.Rows(row, row + 7),
            "Names from the drive database: VORN test drives\n"
            "  ID Attribute            Flag Val Wst Thr Raw value\n"
            "   5 Reallocated_Sector_C 0022 100 100   0 0\n"
            "   9 Power_On_Minutes     0022 100 100   0 2016h+57m\n"
            " 190 Airflow_Temperature_ 0022 100 100   0 34 (27-37)\n"
            " 194 Temperature_Celsius  0022 100 100   0\n"
            "                                        38 (78 40 38 37 0)\n"
            "Reallocated: 0  Pending: -  Uncorrectable: -\n");
}

}  // namespace
}  // namespace vorn::test
