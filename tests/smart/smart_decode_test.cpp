// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding the SMART data and thresholds sectors: real drives' sectors against the independent
// decodings beside them, and the texts of the status bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sector_file.h"
#include "smart/attribute_table.h"
#include "smart/smart_data.h"
#include "support/identify_dump.h"

namespace vorn::test {
namespace {

// Gives nothing when the folder is missing, so that a test can fail with the path in its message;
// a directory_iterator on a missing folder would throw instead.
std::optional<std::filesystem::path> SmartDumpDir() {
  const std::filesystem::path dir = std::filesystem::path(VORN_TESTDATA_DIR) / "drives/smart";
  if (!std::filesystem::is_directory(dir)) return std::nullopt;
  return dir;
}

// NAME of every NAME.hex that is a data sector (not NAME.thresholds.hex).
std::vector<std::string> SmartDumpNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string file = e.path().filename().string();
    // Both checks are needed, because a thresholds file also ends in ".hex".
    if (file.ends_with(".hex") && !file.ends_with(".thresholds.hex"))
      names.push_back(file.substr(0, file.size() - 4));
  }
  // A directory is listed in no fixed order; sorting keeps the order of the checks the same on
  // every machine.
  std::sort(names.begin(), names.end());
  return names;
}

SmartSector LoadSector(const std::filesystem::path& file) {
  SmartSector s{};
  // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that return
  // void. A failed load is recorded and the test goes on.
  EXPECT_TRUE(sim::LoadSectorFile(file, s)) << file;
  return s;
}

// "0x82" or "420" or "0x00 (0)": the number at the start of an expected value.
int ExpectedNumber(const std::string& text) {
  // stoi stops at the first character that is no digit, so "0x00 (0)" gives 0, and base 16 accepts
  // the 0x in front. Text without a number makes it throw, which also fails the test.
  return std::stoi(text, nullptr, text.starts_with("0x") ? 16 : 10);
}

// The meaning in parentheses after the number: "0 (never started)" gives "never started".
std::string ExpectedMeaning(const std::string& text) {
  // From the first opening to the last closing parenthesis, so inner ones are kept. In "0 (never
  // started)" they are at 2 and 16, which gives 16 - 2 - 1 = 13 characters from position 3.
  const size_t open = text.find('('), close = text.rfind(')');
  return open == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

TEST(SmartData, RealDrivesMatchTheirIndependentDecodings) {
  const auto dir = SmartDumpDir();
  ASSERT_TRUE(dir) << "no test data at " << VORN_TESTDATA_DIR;
  const std::vector<std::string> names = SmartDumpNames(*dir);
  // Without this an empty folder would let the loop below pass without checking a single drive.
  ASSERT_FALSE(names.empty());
  // The expected files name the off-line status; these are the system's texts for them.
  const std::map<std::string, std::string> offline_texts = {
      {"never started", R"(\15Never started)"},
      {"completed without error", R"(\15Completed OK)"},
      {"suspended by interrupting command", R"(\15Paused)"},
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const SmartSector sector = LoadSector(*dir / (name + ".hex"));
    auto e = LoadExpectedFields(*dir / (name + ".expected.txt"));
    const SmartDataFields f = DecodeSmartData(sector);
    EXPECT_EQ(f.offline_status, ExpectedNumber(e["offline_status_byte362"]));
    EXPECT_EQ(f.self_test_status, ExpectedNumber(e["selftest_status_byte363"]));
    EXPECT_EQ(f.offline_seconds, ExpectedNumber(e["offline_time_seconds_bytes364-365"]));
    EXPECT_EQ(f.offline_capability, ExpectedNumber(e["offline_capability_byte367"]));
    EXPECT_EQ(f.error_logging, ExpectedNumber(e["error_logging_byte370"]));
    EXPECT_EQ(f.short_test_minutes, ExpectedNumber(e["short_selftest_minutes_byte372"]));
    EXPECT_EQ(f.extended_test_minutes, ExpectedNumber(e["extended_selftest_minutes_byte373"]));
    EXPECT_EQ(f.sum, ExpectedNumber(e["checksum_sum_of_512_bytes_mod_256"]));

    const std::vector<std::string> lines = SmartDataLines(sector);
    // Eight entries, not eight screen rows: the self-test text can hold line breaks of its own.
    // The indexes below rely on this count.
    ASSERT_EQ(lines.size(), 8u);
    const std::string meaning = ExpectedMeaning(e["offline_status_code_bits0-6"]);
    // An expected file with a meaning the table lacks stops here, before at() would throw.
    ASSERT_TRUE(offline_texts.contains(meaning)) << meaning;
    // In these texts a backslash and two decimal digits set the colour of what follows: 07 for the
    // label and 15, the white 0Fh, for the value.
    EXPECT_EQ(lines[0], R"(\07Off-line data collection status: )" + offline_texts.at(meaning));
    // The low four bits of the status byte count the tenths still to run: 9 is shown as 90%, and 0
    // as "Completed".
    const int tenths = ExpectedNumber(e["selftest_percent_remaining_bits0-3"]);
    const std::string progress =
        tenths == 0 ? R"(\15Completed, and)" : R"(\15)" + std::to_string(tenths * 10) + "%, and";
    // Only the start is compared, because the rest of the line depends on the upper four bits of
    // the status byte, which are not looked up here.
    EXPECT_TRUE(lines[1].starts_with(R"(\07Self-test execution status: )" + progress)) << lines[1];
    EXPECT_EQ(lines[2], R"(\07Time to complete off-line data collection: \15)" +
                            std::to_string(f.offline_seconds));
    EXPECT_EQ(lines[7], R"(\07CheckSum: \15OK)");
  }
}

// smartctl's attribute table: "ID# NAME FLAG VALUE WORST THRESH TYPE UPDATED WHEN_FAILED RAW".
struct SmartctlRow {
  int id = 0, flags = 0, value = 0, worst = 0, threshold = 0;
  std::string when_failed, raw;
};

std::vector<SmartctlRow> LoadSmartctlRows(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::vector<SmartctlRow> rows;
  // Skips everything above the column heading; the loop has no body because the condition does the
  // reading.
  while (std::getline(in, line) && !line.starts_with("ID#")) {
  }
  // The table ends at the first empty line, so whatever follows it in the file is not taken for
  // attributes.
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream f(line);
    SmartctlRow r;
    std::string name, flags, type, updated;
    // These nine columns hold no blanks, so they can be read word by word; name, type and update
    // mode are read only to get past them.
    f >> r.id >> name >> flags >> r.value >> r.worst >> r.threshold >> type >> updated >>
        r.when_failed;
    r.flags = std::stoi(flags, nullptr, 16);
    // The raw column comes last and may contain blanks, as in a temperature with its range, so the
    // rest of the line is taken whole.
    std::getline(f >> std::ws, r.raw);
    rows.push_back(r);
  }
  return rows;
}

// skdump's raw column: the six raw bytes in sector order, "0x3e000000fa37".
std::map<int, uint64_t> LoadSkdumpRaw(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::map<int, uint64_t> raw;
  while (std::getline(in, line) && !line.starts_with("ID#")) {
  }
  while (std::getline(in, line)) {
    // Rows without a raw value are passed over.
    const size_t at = line.find(" 0x");
    if (at == std::string::npos) continue;
    // Skips the blank and the 0x and takes 12 digits, two for each of the six bytes.
    const std::string bytes = line.substr(at + 3, 12);
    uint64_t value = 0;
    // The digits are in sector order, lowest byte first, so they are put together from the end:
    // "3e000000fa37" gives 37FA0000003Eh.
    for (int i = 5; i >= 0; --i)
      value = value << 8 | std::stoul(bytes.substr(2 * i, 2), nullptr, 16);
    // stoi reads the attribute id at the start of the row and ignores the rest.
    raw.emplace(std::stoi(line), value);
  }
  return raw;
}

TEST(SmartAttributes, RealDrivesMatchTheIndependentTables) {
  const auto dir = SmartDumpDir();
  ASSERT_TRUE(dir) << "no test data at " << VORN_TESTDATA_DIR;
  for (const std::string& name : SmartDumpNames(*dir)) {
    SCOPED_TRACE(name);
    const SmartSector data = LoadSector(*dir / (name + ".hex"));
    const SmartSector thresholds = LoadSector(*dir / (name + ".thresholds.hex"));
    const std::vector<SmartAttribute> got = DecodeAttributes(data, &thresholds);
    const std::vector<SmartctlRow> want = LoadSmartctlRows(*dir / (name + ".smartctl.txt"));
    const std::map<int, uint64_t> skdump_raw = LoadSkdumpRaw(*dir / (name + ".skdump.txt"));
    // Rows are compared by position, so both lists need the same length, and the decoder has to
    // keep the attributes in the order smartctl prints them.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const SmartAttribute& a = got[i];
      const SmartctlRow& r = want[i];
      SCOPED_TRACE(r.id);
      EXPECT_EQ(a.id, r.id);
      EXPECT_EQ(a.flags, r.flags);
      EXPECT_EQ(a.value, r.value);
      EXPECT_EQ(a.worst, r.worst);
      // The threshold is optional and is dereferenced on the next line, so a missing one has to
      // stop the test here.
      ASSERT_TRUE(a.threshold);
      EXPECT_EQ(*a.threshold, r.threshold);
      const AttributeState state = StateOf(a);
      // Comparing two truth values checks both directions: a failure that smartctl reports must be
      // found, and one that it does not report must not be invented.
      EXPECT_EQ(state == AttributeState::FailingNow, r.when_failed == "FAILING_NOW");
      EXPECT_EQ(state == AttributeState::FailedInPast, r.when_failed == "In_the_past");
      ASSERT_TRUE(skdump_raw.contains(a.id));
      EXPECT_EQ(a.raw, skdump_raw.at(a.id));
      // smartctl prints some raw values in a maker's format (minutes as "2016h+57m", a
      // temperature with its range, Maxtor's spin-up time as its low 16 bits); a plain
      // number is the 48-bit value.
      const bool plain = r.raw.find_first_not_of("0123456789") == std::string::npos;
      // A number equal to the low 16 bits is accepted as it is; any other must be the full value.
      // For a raw value of 10005h both 5 and 65541 pass.
      if (plain && std::stoull(r.raw) != (a.raw & 0xFFFF)) {
        EXPECT_EQ(std::stoull(r.raw), a.raw);
      }
      // The colour code in front is three characters long and takes no column on the screen, so it
      // is not counted towards the 58.
      for (const std::string& row : AttributeRows(a)) EXPECT_LE(row.size() - 3, 58u) << row;
    }
  }
}

TEST(SmartData, StatusByteTexts) {
  const struct {
    uint8_t byte;
    std::string_view text;
  } offline[] = {
      {0x00, R"(\15Never started)"},   {0x80, R"(\15Never started)"},
      {0x82, R"(\15Completed OK)"},    {0x84, R"(\15Paused)"},
      {0x05, R"(\15Aborted by host)"}, {0x86, R"(\15Aborted by device (err))"},
      {0x03, R"(\12CODE:\143)"},       {0x83, R"(\12CODE:\14131)"},
  };
  // Bit 7 does not change the meaning, so 00h and 80h read the same, but an unknown code is shown
  // as the whole byte: 83h gives 131, not 3. The byte is printed as an int because gtest would
  // stream it as a character.
  for (const auto& c : offline) EXPECT_EQ(OfflineStatusText(c.byte), c.text) << int(c.byte);

  const struct {
    uint8_t byte;
    std::string_view text;
  } self_test[] = {
      {0x00,
       "\\15Completed, and\\15 previous test\r\n"
       "     completed without error or no test has ever been run."},
      {0x24, R"(\1540%, and\15 aborted by RST)"},
      {0xF3, R"(\1530%, and\14 IN PROGRESS)"},
      {0x10, R"(\15Completed, and\15 was aborted)"},
      {0x30, R"(\15Completed, and\15 fatal ERROR)"},
      {0x41,
       "\\1510%, and\\15 the previous\r\n     self-test completed having atest element that "
       "failed\r\n            and the test element that failed is not known."},
      {0x74,
       "\\1540%, and\\15 the previous\r\n                    self-test completed having the "
       "read\r\n                             element of the test failed."},
      {0x80, R"(\15Completed, and\12CODE:\148)"},
      {0xE9, R"(\1590%, and\12CODE:\1414)"},
  };
  // The upper four bits choose the text and the lower four give the tenths left: 24h is code 2
  // with 40% to go, and E9h is the unknown code 14 with 90%.
  for (const auto& c : self_test) EXPECT_EQ(SelfTestStatusText(c.byte), c.text) << int(c.byte);
}

TEST(SmartData, NumbersAndChecksum) {
  SmartSector s{};
  s[364] = 0x00;
  // Byte 365 is the high half of the seconds: 90h * 256 = 36864. Swapped halves would give 144.
  s[365] = 0x90;
  s[367] = 0x5B;
  s[370] = 1;
  s[372] = 2;
  s[373] = 255;
  const std::vector<std::string> lines = SmartDataLines(s);
  // Read as the colour 15 followed by 36864: a colour code is exactly two digits long, so a number
  // can follow it directly.
  EXPECT_EQ(lines[2], R"(\07Time to complete off-line data collection: \1536864)");
  EXPECT_EQ(lines[3], R"(\07Off-line data collection capability (bit-mapped): \1591)");
  EXPECT_EQ(lines[4], R"(\07Error logging capability: \151)");
  EXPECT_EQ(lines[5], R"(\07Short self-test routine polling time (min): \152)");
  EXPECT_EQ(lines[6], R"(\07Extended self-test routine polling time (min): \15255)");
  // 90h + 5Bh + 1 + 2 + 255 = 493 = 256 + 237
  EXPECT_EQ(lines[7], R"(\07CheckSum: \12FAIL, 237)");
  s[511] = 19;  // 237 + 19 = 256: valid
  EXPECT_EQ(SmartDataLines(s)[7], R"(\07CheckSum: \15OK)");
  s[511] = 36;  // 237 + 36 = 273 = 256 + 17
  EXPECT_EQ(SmartDataLines(s)[7], R"(\07CheckSum: \12FAIL, 17)");
  // A sector that never came decodes as all zeros: valid, nothing run.
  EXPECT_EQ(SmartDataLines(SmartSector{})[0],
            R"(\07Off-line data collection status: \15Never started)");
  EXPECT_EQ(SmartDataLines(SmartSector{})[7], R"(\07CheckSum: \15OK)");
}

// One attribute entry in slot `slot` of a data sector, and its threshold in `threshold_slot`.
void PutEntry(SmartSector& data, SmartSector& thresholds, size_t slot, size_t threshold_slot,
              uint8_t id, uint8_t value, uint8_t worst, uint8_t threshold, uint64_t raw) {
  // Writes only the fields the decoder is tested on; the rest of the 12-byte entry keeps the zeros
  // of the sector.
  uint8_t* e = &data[2 + 12 * slot];
  e[0] = id;
  e[1] = 0x33;
  e[3] = value;
  e[4] = worst;
  for (int i = 0; i < 6; ++i) e[5 + i] = static_cast<uint8_t>(raw >> (8 * i));
  // The threshold has a slot of its own, so a test can place it away from its attribute and show
  // that the two are matched by id.
  thresholds[2 + 12 * threshold_slot] = id;
  thresholds[2 + 12 * threshold_slot + 1] = threshold;
}

TEST(SmartAttributes, StatesMarksAndLayout) {
  SmartSector data{}, thresholds{};
  PutEntry(data, thresholds, 0, 0, 5, 100, 100, 36, 0);                 // good
  PutEntry(data, thresholds, 1, 1, 10, 97, 97, 97, 3);                  // at the threshold
  PutEntry(data, thresholds, 2, 2, 3, 98, 90, 95, 0);                   // worst below it
  // Slot 3 of the data stays empty while its threshold slot is used, so matching by position would
  // give this attribute no threshold or a wrong one.
  PutEntry(data, thresholds, 4, 3, 250, 0, 0, 0, 0xFFFFFFFFFFFF);       // threshold 0, slot off
  PutEntry(data, thresholds, 5, 5, 194, 40, 30, 0, 0x0036000F001CULL);  // temperature
  const std::vector<SmartAttribute> list = DecodeAttributes(data, &thresholds);
  ASSERT_EQ(list.size(), 5u);  // the empty slot 3 is left out
  EXPECT_EQ(StateOf(list[0]), AttributeState::Ok);
  EXPECT_EQ(StateOf(list[1]), AttributeState::FailingNow);
  EXPECT_EQ(StateOf(list[2]), AttributeState::FailedInPast);
  EXPECT_EQ(list[3].threshold, 0);  // found by id in another slot
  // A threshold of 0 never fails an attribute, even though the value of 0 here is not above it.
  EXPECT_EQ(StateOf(list[3]), AttributeState::Ok);
  // The lowest 16 bits of the raw value hold the current temperature, 1Ch = 28. The words above it
  // hold 0Fh = 15 and 36h = 54, the range shown in parentheses further down.
  EXPECT_EQ(Degrees(list[4]), 28);
  // Only temperature attributes give degrees; for the others there is no value, which is not the
  // same as 0.
  EXPECT_EQ(Degrees(list[0]), std::nullopt);

  EXPECT_EQ(AttributeLine(list[0]), R"(\07   5 Reallocated sectors  0033 100 100  36 0)");
  // Mark and colour go together: "!" with 12, light red, for failing now, "*" with 14, yellow, for
  // failed in the past, and a blank with 07 otherwise.
  EXPECT_EQ(AttributeLine(list[1]), R"(\12! 10 Spin retry count     0033  97  97  97 3)");
  EXPECT_EQ(AttributeLine(list[2]), R"(\14*  3 Spin-up time         0033  98  90  95 0)");
  // The largest raw value fills its column to the 58th character; a temperature shows its
  // lowest and highest; a raw text too long for the column goes onto a row of its own, and no
  // column moves.
  EXPECT_EQ(AttributeLine(list[3]),
            R"(\07 250 (unknown)            0033   0   0   0 281474976710655)");
  EXPECT_EQ(AttributeLine(list[4]), R"(\07 194 Temperature          0033  40  30   0 28 (15-54))");
  SmartAttribute hot = list[4];  // every raw byte set: no plausible range
  hot.id = 190;
  hot.raw = 0xFFFFFFFFFFFF;
  // The low word FFFFh is read as signed, hence -1, and the other five bytes are listed one by
  // one. The text is 24 characters long, but the raw column has room for 15, the length of
  // 281474976710655.
  EXPECT_EQ(AttributeRows(hot),
            (std::vector<std::string>{
                R"(\07 190 Airflow temp.        0033  40  30   0 )",
                R"(\07                                  -1 (255 255 255 255 255))"}));
  for (const SmartAttribute& a : list)
    for (const std::string& row : AttributeRows(a)) EXPECT_LE(row.size() - 3, 58u) << row;
  // A count of 0 that the drive reports is shown as 0, while attributes 197 and 198, which are not
  // in the list, give a dash.
  EXPECT_EQ(AttributeSummary(list),
            R"(\07Reallocated: \150\07  Pending: \07-\07  Uncorrectable: \07-)");

  // Without thresholds nothing is judged.
  const std::vector<SmartAttribute> unjudged = DecodeAttributes(data, nullptr);
  // The same attribute was failing above with 97 against 97; without a threshold it counts as
  // good, and its column shows a dash.
  EXPECT_EQ(StateOf(unjudged[1]), AttributeState::Ok);
  EXPECT_EQ(AttributeLine(unjudged[1]), R"(\07  10 Spin retry count     0033  97  97   - 3)");
}

}  // namespace
}  // namespace vorn::test
