// SPDX-License-Identifier: GPL-2.0-or-later
// IDENTIFY DEVICE: the words a drive presents, the ones that follow its state, identify
// files of real drives, and the integrity word.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/identify_dumps.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

// Runs one whole IDENTIFY: the status must show data ready without an error, and reading all 256
// words must end the transfer. DRQ still set afterwards would mean the drive has more to give than
// one sector.
std::vector<uint16_t> Identify(RegisterDriver& r, uint8_t dev_head = 0x00) {
  r.Out(6, dev_head);
  r.Out(7, 0xEC);
  const uint8_t s = r.WaitNotBusy();
  EXPECT_EQ(s & (kDrq | kErr | kDrdy), kDrq | kDrdy);
  auto w = r.Words(256);
  EXPECT_FALSE(r.Status() & kDrq);
  return w;
}

// Each word carries its first character in the high byte, so 5445h reads "TE". The count n is in
// words: 20 of them give 40 characters, padding spaces included.
std::string Text(const std::vector<uint16_t>& w, int first, int n) {
  std::string s;
  for (int i = first; i < first + n; ++i) {
    s += static_cast<char>(w[i] >> 8);
    s += static_cast<char>(w[i] & 0xFF);
  }
  return s;
}

// Wraps modulo 256, so a correctly signed sector gives 0.
uint8_t ByteSum(const std::vector<uint16_t>& w) {
  uint8_t sum = 0;
  for (uint16_t x : w) sum = static_cast<uint8_t>(sum + (x & 0xFF) + (x >> 8));
  return sum;
}

// No identify file is named here, so the words come from the bench keys and defaults. The numbers
// hang together: 1000 x 16 x 63 = 1,008,000, which is both the capacity and the size of the
// current translation.
TEST(Identify, BuiltWordsDescribeTheDrive) {
  TempDir dir;
  RegisterDriver r(OneDrive("firmware = \"2.5\""), dir.path());
  const auto w = Identify(r);
  EXPECT_EQ(w[0], 0x0040);
  EXPECT_EQ(w[1], 1000);
  EXPECT_EQ(w[3], 16);
  EXPECT_EQ(w[6], 63);
  EXPECT_EQ(Text(w, 27, 20), "TEST DRIVE                              ");
  EXPECT_EQ(Text(w, 10, 10), "T-1                 ");
  EXPECT_EQ(Text(w, 23, 4), "2.5     ");
  EXPECT_TRUE(w[49] & 0x0200);
  // Low word first: 1,008,000 is F6180h, so word 60 holds 6180h and word 61 holds 000Fh.
  EXPECT_EQ(w[60] | w[61] << 16, 1008000);
  EXPECT_EQ(w[54], 1000);
  EXPECT_EQ(w[55], 16);
  EXPECT_EQ(w[56], 63);
  EXPECT_EQ(w[57] | w[58] << 16, 1008000);
  EXPECT_EQ(w[82] & 0x0403, 0x0403);  // SMART, security, HPA
  EXPECT_TRUE(w[83] & 0x0200);        // AAM
  EXPECT_EQ(w[85] & 0x0003, 0x0001);  // SMART on, security off
  EXPECT_EQ(w[128] & 0x0007, 0x0001);
  EXPECT_EQ(w[255] & 0xFF, 0xA5);
  EXPECT_EQ(ByteSum(w), 0);
}

// The size of the translation is still reported in words 57-58, 989 x 12 x 35 = 415,380, while the
// LBA capacity in words 60-61 stays zero.
TEST(Identify, ChsOnlyDriveHasNoLbaBitAndNoCapacity) {
  TempDir dir;
  RegisterDriver r(
      "[[drive]]\ndevice = 1\ncylinders = 989\nheads = 12\nsectors = 35\n"
      "capacity = 0\nfeatures = []\n",
      dir.path());
  const auto w = Identify(r);
  EXPECT_FALSE(w[49] & 0x0200);
  EXPECT_EQ(w[60], 0);
  EXPECT_EQ(w[61], 0);
  EXPECT_EQ(w[1], 989);
  EXPECT_EQ(w[57] | w[58] << 16, 989 * 12 * 35);
  EXPECT_EQ(w[82] & 0x0403, 0);
}

// Changes three independent pieces of state first and then reads IDENTIFY once, so the words must
// reflect them together and the checksum must be worked out afresh.
TEST(Identify, StateFollowingWordsChangeWithTheDrive) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  // INITIALIZE DEVICE PARAMETERS 15 heads, 40 sectors: words 54-58.
  r.Command(0x91, {0, 40, 0, 0, 0, 0xAE});
  // The low four bits of the last register hold the highest head number, so AEh means head 14 and
  // thus 15 heads.
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  // AAM level 90h: word 94 and 86 bit 9.
  r.Command(0xEF, {0x42, 0x90, 0, 0, 0, 0});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  // SMART off: word 85 bit 0.
  r.Command(0xB0, {0xD9, 0, 0, 0x4F, 0xC2, 0});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  const auto w = Identify(r);
  // 15 x 40 = 600 sectors a cylinder, and 1,008,000 / 600 = 1680 with nothing left over, so words
  // 57-58 come back to the full capacity.
  EXPECT_EQ(w[54], 1008000 / (15 * 40));
  EXPECT_EQ(w[55], 15);
  EXPECT_EQ(w[56], 40);
  EXPECT_EQ(w[57] | w[58] << 16, 1680 * 15 * 40);
  EXPECT_EQ(w[94] & 0xFF, 0x90);
  EXPECT_TRUE(w[86] & 0x0200);
  EXPECT_FALSE(w[85] & 0x0001);
  // A built drive drops these bits along with SMART. A dump captured with SMART off may keep them,
  // as WordsChangeWithTheStateAndReturnWithIt checks.
  EXPECT_EQ(w[87] & 0x0003, 0);
  EXPECT_EQ(ByteSum(w), 0);

  // Subcommand C2h turns acoustic management off: the current level in the low byte of word 94
  // becomes 0 and word 86 bit 9 clears.
  r.Command(0xEF, {0xC2, 0, 0, 0, 0, 0});
  r.WaitNotBusy();
  const auto off = Identify(r);
  EXPECT_EQ(off[94] & 0xFF, 0);
  EXPECT_FALSE(off[86] & 0x0200);
}

const std::filesystem::path kIdentifyDir =
    std::filesystem::path(VORN_TESTDATA_DIR) / "drives/identify";

// A failed load is reported but does not stop the test, so callers assert that the file exists
// before they index the result.
std::vector<uint16_t> ReadHex(const std::filesystem::path& file) {
  std::vector<uint16_t> w;
  EXPECT_TRUE(LoadIdentifyFile(file, w));
  return w;
}

// Compares chosen words with the file, not the whole sector, because some words follow the drive's
// state and the checksum moves with them.
TEST(Identify, RealDriveDumpIsPresentedWithItsGeometryAndChecksum) {
  const auto file = kIdentifyDir / "SAMSUNG_HD501LJ_CR100-12.hex";
  ASSERT_TRUE(std::filesystem::exists(file)) << "no test data at " << file;
  const auto original = ReadHex(file);
  TempDir dir;
  RegisterDriver r("[[drive]]\ndevice = 1\nidentify = \"" + file.string() + "\"\n", dir.path());
  const auto w = Identify(r);
  EXPECT_EQ(Text(w, 27, 20), Text(original, 27, 20));
  EXPECT_EQ(Text(w, 10, 10), Text(original, 10, 10));
  for (int i : {0, 1, 3, 6, 49, 60, 61, 82, 83, 84, 88})
    EXPECT_EQ(w[i], original[i]) << "word " << i;
  EXPECT_EQ(ByteSum(w), 0);
  // The drive supports AAM but has it off; turning it on shows in word 94, sum kept right.
  r.Command(0xEF, {0x42, 0x80, 0, 0, 0, 0});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  const auto quiet = Identify(r);
  EXPECT_EQ(quiet[94] & 0xFF, 0x80);
  // The high byte of word 94 belongs to the dump, so setting a level may change the low byte
  // alone.
  EXPECT_EQ(quiet[94] & 0xFF00, original[94] & 0xFF00);
  EXPECT_EQ(ByteSum(quiet), 0);
}

TEST(Identify, BenchGeometryOverridesTheFileAndBinaryDumpsLoad) {
  const auto file = kIdentifyDir / "Maxtor_96147H8_BAC51KJ0.hex";
  ASSERT_TRUE(std::filesystem::exists(file)) << "no test data at " << file;
  auto words = ReadHex(file);
  TempDir dir;
  {
    // A binary dump holds the low byte of each word first. The inner block closes the stream, so
    // the file is complete before the drive loads it.
    std::ofstream bin(dir / "dump.bin", std::ios::binary);
    for (uint16_t x : words) bin.put(static_cast<char>(x & 0xFF)).put(static_cast<char>(x >> 8));
  }
  RegisterDriver r("[[drive]]\ndevice = 1\nidentify = \"dump.bin\"\ncapacity = 500000\n",
                   dir.path());
  const auto w = Identify(r);
  // The capacity key wins over the file, while the model, for which no key is given, still comes
  // from it.
  EXPECT_EQ(w[60] | w[61] << 16, 500000);
  EXPECT_EQ(Text(w, 27, 20), Text(words, 27, 20));
}

TEST(Identify, IntegrityWordWithoutSignatureIsLeftAlone) {
  const auto file = kIdentifyDir / "Maxtor_96147H8_BAC51KJ0.hex";
  ASSERT_TRUE(std::filesystem::exists(file)) << "no test data at " << file;
  auto words = ReadHex(file);
  // The low byte is 34h and not A5h, so the word carries no signature and a checksum written over
  // it would destroy the drive's own value.
  words[255] = 0x1234;
  TempDir dir;
  {
    std::ofstream hex(dir / "unsigned.hex");
    for (size_t i = 0; i < 256; ++i) {
      char b[8];
      std::snprintf(b, sizeof b, "%04x", words[i]);
      hex << b << (i % 8 == 7 ? '\n' : ' ');
    }
  }
  RegisterDriver r("[[drive]]\ndevice = 1\nidentify = \"unsigned.hex\"\n", dir.path());
  EXPECT_EQ(Identify(r)[255], 0x1234);
}

// A bench of one drive presenting `dump`, with the keys given beside it.
std::string DumpBench(const TempDir& dir, const std::array<uint16_t, 256>& dump,
                      const std::string& keys = "") {
  // The file must be written before a driver is built from the returned text. The keys land at the
  // end of the drive table, so they apply to this drive.
  WriteHexDump(dir / "dump.hex", dump);
  return "[[drive]]\ndevice = 1\nidentify = \"dump.hex\"\nmedia = \"d.img\"\n" + keys + "\n";
}

// The words a power-on changes in any drive's IDENTIFY data: locked, frozen and attempts
// expired (word 128 bits 2-4, with the security feature), and the integrity word.
std::vector<uint16_t> WithoutPowerOnWords(std::vector<uint16_t> w) {
  // A dump with 0023h that comes up locked as 0027h compares equal, since both reduce to 0023h.
  // Without the security feature the bits are left in the comparison.
  if (w[82] & 0x0002) w[128] &= ~0x001C;
  // The checksum follows word 128, so a signed word 255 cannot be compared directly; callers check
  // the byte sum instead. An unsigned one stays and must match.
  if ((w[255] & 0xFF) == 0xA5) w[255] = 0;
  return w;
}

// Each dump gets a fresh directory, so no state saved by one drive reaches the next. Words that a
// power-on may change are masked on both sides and then checked separately below.
TEST(IdentifyDump, FirstPowerOnPresentsEveryDumpAsCaptured) {
  const auto dumps = DumpsToPresent();
  ASSERT_GE(dumps.size(), CornerCaseDumps().size());
  for (const NamedDump& dump : dumps) {
    SCOPED_TRACE(dump.name);
    TempDir dir;
    RegisterDriver r(DumpBench(dir, dump.words), dir.path());
    // Without a bus there is nothing to send a command to, so the loop moves on to the next dump.
    if (!r.bus) continue;
    const auto w = Identify(r);
    const std::vector<uint16_t> original(dump.words.begin(), dump.words.end());
    EXPECT_EQ(WithoutPowerOnWords(w), WithoutPowerOnWords(original));
    // The enabled bit counts only if word 82 says that the security feature exists.
    const bool enabled = (original[82] & 0x0002) && (original[128] & 0x0002);
    if (original[82] & 0x0002) {
      // An enabled password means locked after power-on, whatever the capture showed: the dump
      // with 012Bh was frozen and unlocked, yet it must come up with bit 2 set and bits 3 and 4
      // clear.
      EXPECT_EQ(w[128] & 0x001C, enabled ? 0x0004 : 0) << "locked";
    }
    if ((original[255] & 0xFF) == 0xA5) {
      // This also covers the dump signed with a wrong sum: it has the signature, so it is
      // presented with a corrected checksum.
      EXPECT_EQ(ByteSum(w), 0);
    } else {
      EXPECT_EQ(w[255], original[255]);
    }
  }
}

// The list of words is a limit as well as a permission: a change in a word that is not listed
// fails the test. The check is a plain function pointer, so its lambda cannot capture anything.
struct KeyCase {
  const char* what;
  std::string keys;
  std::vector<int> words;  // the words the keys may change
  void (*check)(const std::vector<uint16_t>& w);
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.what;
}

class BenchKeyBesideADump : public ::testing::TestWithParam<KeyCase> {};

// Works in two steps: the case's own check looks at the new values, then the listed words are
// blanked on both sides and the rest must equal the dump.
TEST_P(BenchKeyBesideADump, OverridesOnlyTheWordsItDescribes) {
  const auto base = CornerCaseDump("modern");  // SMART, security, HPA and AAM, unlocked
  TempDir dir;
  RegisterDriver r(DumpBench(dir, base, GetParam().keys), dir.path());
  ASSERT_TRUE(r.bus);
  auto w = Identify(r);
  GetParam().check(w);
  EXPECT_EQ(ByteSum(w), 0);
  auto expected = std::vector<uint16_t>(base.begin(), base.end());
  // This has to follow the check and the byte sum, which need the words as presented. Blanking
  // word 82 in the features case also switches off the masking of word 128, which does no harm as
  // that case lists 128 too.
  for (int i : GetParam().words) w[i] = expected[i] = 0;
  EXPECT_EQ(WithoutPowerOnWords(w), WithoutPowerOnWords(expected));
}

// Both ends are included.
std::vector<int> Range(int first, int last) {
  std::vector<int> r;
  for (int i = first; i <= last; ++i) r.push_back(i);
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BenchKeyBesideADump,
    ::testing::Values(KeyCase{"model, serial and firmware",
                              "model = \"BENCH MODEL\"\nserial = \"B-7\"\nfirmware = \"X1\"",
                              [] {
                                // Words 10-19 hold the serial number, and 23-46 cover firmware
                                // (23-26) and model (27-46). Words 20-22 between them are left out
                                // and so must stay as in the dump.
                                auto v = Range(10, 19);
                                for (int i : Range(23, 46)) v.push_back(i);
                                return v;
                              }(),
                              [](const std::vector<uint16_t>& w) {
                                // Six words are 12 characters, so the 11 of the model are followed
                                // by one padding space.
                                EXPECT_EQ(Text(w, 27, 6), "BENCH MODEL ");
                                EXPECT_EQ(Text(w, 10, 2), "B-7 ");
                                EXPECT_EQ(Text(w, 23, 2), "X1  ");
                              }},
                      KeyCase{"geometry",
                              "cylinders = 1000\nheads = 15\nsectors = 40",
                              {1, 3, 6},
                              [](const std::vector<uint16_t>& w) {
                                // Words 54-58 are not listed, so the current translation must
                                // remain the dump's 1984 x 16 x 63 although the default geometry
                                // changes.
                                EXPECT_EQ(w[1], 1000);
                                EXPECT_EQ(w[3], 15);
                                EXPECT_EQ(w[6], 40);
                              }},
                      KeyCase{"capacity",
                              "capacity = 500000",
                              {49, 53, 54, 55, 56, 57, 58, 60, 61, 100, 101, 102, 103},
                              [](const std::vector<uint16_t>& w) {
                                EXPECT_EQ(w[60] | w[61] << 16, 500000);
                                // The dump has 48-bit addressing: words 100-103 count the same.
                                EXPECT_EQ(w[100] | w[101] << 16, 500000);
                                // 500,000 fits in 32 bits, so the upper half of the 48-bit count
                                // is zero.
                                EXPECT_EQ(w[102] | w[103], 0);
                                EXPECT_TRUE(w[49] & 0x0200);
                                // The dump's translation does not fit: the default one for the
                                // capacity.
                                EXPECT_EQ(w[54], 500000 / (16 * 63));
                              }},
                      KeyCase{"capacity 0: a CHS drive",
                              "capacity = 0",
                              {49, 60, 61},
                              [](const std::vector<uint16_t>& w) {
                                // Words 54-58 are not listed, so the drive keeps the dump's
                                // translation when it loses its LBA capacity.
                                EXPECT_FALSE(w[49] & 0x0200);
                                EXPECT_EQ(w[60] | w[61], 0);
                              }},
                      KeyCase{"features",
                              "features = [\"smart\"]",
                              {82, 83, 85, 86, 128},
                              [](const std::vector<uint16_t>& w) {
                                // The mask takes in SMART (bit 0), security (bit 1) and HPA (bit
                                // 10), of which SMART alone may be left.
                                EXPECT_EQ(w[82] & 0x0403, 0x0001);
                                EXPECT_FALSE(w[83] & 0x0200);
                                EXPECT_EQ(w[85] & 0x0403, 0x0001);
                                EXPECT_FALSE(w[86] & 0x0200);
                                EXPECT_EQ(w[128], 0);
                              }},
                      KeyCase{"aam_level",
                              "aam_level = 200",
                              {94},
                              [](const std::vector<uint16_t>& w) { EXPECT_EQ(w[94], 0x80C8); }},
                      KeyCase{"aam_level 0: off",
                              "aam_level = 0",
                              {86, 94},
                              [](const std::vector<uint16_t>& w) {
                                EXPECT_FALSE(w[86] & 0x0200);
                                // The low byte, the current level, is zero while the dump's 80h
                                // stays in the high byte.
                                EXPECT_EQ(w[94], 0x8000);
                              }},
                      KeyCase{"password",
                              "password = \"pw\"",
                              {85, 128},
                              [](const std::vector<uint16_t>& w) {
                                EXPECT_TRUE(w[85] & 0x0002);
                                EXPECT_EQ(w[128] & 0x0107, 0x0007);  // enabled, locked, level high
                              }},
                      KeyCase{"hpa",
                              "hpa = 100000",
                              {1, 54, 55, 56, 57, 58, 60, 61, 100, 101, 102, 103},
                              [](const std::vector<uint16_t>& w) {
                                EXPECT_EQ(w[60] | w[61] << 16, 100000);
                                EXPECT_EQ(w[100] | w[101] << 16, 100000);
                                // 100,000 / 1008 leaves 99 whole cylinders, so the translation
                                // covers 99,792 sectors, a little less than the reduced capacity.
                                EXPECT_EQ(w[54] * w[55] * w[56], 99 * 16 * 63);
                              }}),
    NameFromWhat());

// Issues a non-data command and returns its status once BSY clears.
uint8_t Issue(RegisterDriver& r, uint8_t command, const TaskFile& tf) {
  r.Command(command, tf);
  return r.WaitNotBusy();
}

// Moves each piece of state away and back again. Each return must give the captured words, so a
// drive that rebuilt them from its own defaults would fail.
TEST(IdentifyDump, WordsChangeWithTheStateAndReturnWithIt) {
  TempDir dir;
  RegisterDriver r(DumpBench(dir, CornerCaseDump("smart_off")), dir.path());
  const auto captured = Identify(r);
  EXPECT_FALSE(captured[85] & 0x0001);
  EXPECT_EQ(captured[87] & 0x0003, 0x0003);  // as the drive left them
  // SMART on: word 85 bit 0; off again: the words as captured.
  EXPECT_EQ(Issue(r, 0xB0, {0xD8, 0, 0, 0x4F, 0xC2, 0}) & kErr, 0);
  EXPECT_TRUE(Identify(r)[85] & 0x0001);
  EXPECT_EQ(Issue(r, 0xB0, {0xD9, 0, 0, 0x4F, 0xC2, 0}) & kErr, 0);
  // Serves as the reference for the steps that follow. Word 87 must have its two low bits set
  // again here, as in the dump, although SMART is off.
  const auto off = Identify(r);
  EXPECT_EQ(WithoutPowerOnWords(off), WithoutPowerOnWords(captured));
  // AAM to 90h and back to FEh, where the dump had it.
  EXPECT_EQ(Issue(r, 0xEF, {0x42, 0x90, 0, 0, 0, 0}) & kErr, 0);
  EXPECT_EQ(Identify(r)[94], 0x8090);
  EXPECT_EQ(Issue(r, 0xEF, {0x42, 0xFE, 0, 0, 0, 0}) & kErr, 0);
  // Another translation: words 54-58; a soft reset brings back the dump's.
  EXPECT_EQ(Issue(r, 0x91, {0, 40, 0, 0, 0, 0xAE}) & kErr, 0);
  EXPECT_EQ(Identify(r)[56], 40);
  // The reset bit is raised and then dropped; the wait lets the drive finish before the next
  // IDENTIFY.
  r.Control(0x04);
  r.Control(0x00);
  r.WaitNotBusy();
  EXPECT_EQ(WithoutPowerOnWords(Identify(r)), WithoutPowerOnWords(off));
  // SET MAX: the capacity and the cylinders follow; back to the native size, the dump's.
  EXPECT_EQ(Issue(r, 0xF8, {0, 0, 0, 0, 0, 0xE0}) & kErr, 0);
  // SET MAX must directly follow READ NATIVE MAX, so F8h is issued again before the second F9h
  // below. The address is that of the last sector: 999,999 makes a capacity of 1,000,000.
  r.LbaCommand(0xF9, 999'999, 0);
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  EXPECT_EQ(Identify(r)[60] | Identify(r)[61] << 16, 1'000'000);
  EXPECT_EQ(Issue(r, 0xF8, {0, 0, 0, 0, 0, 0xE0}) & kErr, 0);
  r.LbaCommand(0xF9, 1'999'999, 0);
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  EXPECT_EQ(WithoutPowerOnWords(Identify(r)), WithoutPowerOnWords(off));
}

// Both dumps have the same LBA capacity but unusable cylinder, head and sector words. LBA access
// must work for either, while CHS access depends on whether a translation can be formed.
TEST(IdentifyDump, NoGeometryOrAnAbsurdOneAnswersChsAsSuchADriveWould) {
  for (const char* name : {"zero_geometry", "absurd_geometry"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    RegisterDriver r(DumpBench(dir, CornerCaseDump(name)), dir.path());
    ASSERT_TRUE(r.bus);
    r.LbaCommand(0x40, 1'999'999, 1);
    EXPECT_EQ(r.WaitNotBusy() & kErr, 0) << "LBA reaches the whole drive";
    r.ChsCommand(0x40, 0, 0, 1, 1);
    // The error register is read in the same statement, after the wait, because the next command
    // would replace its value.
    const uint8_t chs = r.WaitNotBusy(), chs_error = r.In(1);
    // INITIALIZE DEVICE PARAMETERS 16 heads, 63 sectors.
    const uint8_t init = Issue(r, 0x91, {0, 63, 0, 0, 0, 0xAF}), init_error = r.In(1);
    if (std::string(name) == "zero_geometry") {
      EXPECT_EQ(chs & kErr, kErr);
      EXPECT_EQ(chs_error, 0x10) << "IDNF: no sector lies at any CHS address";
      EXPECT_EQ(init & kErr, kErr);
      EXPECT_EQ(init_error, 0x04) << "ABRT: no translation fits a drive without cylinders";
    } else {
      // The dump claims 255 heads, but the device/head register has four bits for the head number
      // and so cannot address more than 16.
      EXPECT_EQ(chs & kErr, 0) << "16 heads of 255 sectors by default";
      EXPECT_EQ(init & kErr, 0);
    }
  }
}

TEST(IdentifyDump, CapacityWithoutTheLbaBitIsTheDrivesSize) {
  TempDir dir;
  RegisterDriver r(DumpBench(dir, CornerCaseDump("capacity_without_lba_bit")), dir.path());
  const auto w = Identify(r);
  EXPECT_FALSE(w[49] & 0x0200);
  EXPECT_EQ(w[60] | w[61] << 16, 2'000'000);
  // The two reads sit on either side of the end: 1,999,999 is the last sector of 2,000,000, and
  // the next address must fail.
  r.LbaCommand(0x40, 1'999'999, 1);
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  r.LbaCommand(0x40, 2'000'000, 1);
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
}

}  // namespace
}  // namespace vorn::sim::testing
