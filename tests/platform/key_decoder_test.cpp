// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

// Feeds all bytes at once, lets the escape delay pass, and returns the codes.
std::vector<int> Decode(std::string_view bytes) {
  // A new decoder for each call keeps an unfinished sequence of one case out of the next.
  KeyDecoder d;
  for (char c : bytes) d.Feed(static_cast<uint8_t>(c), 1000);
  // Without this a lone ESC would stay undecided and give no code, and a stalled sequence would
  // not be dropped.
  d.Expire(1000 + KeyDecoder::kEscapeDelayUs);
  std::vector<int> out;
  while (d.HasKey()) out.push_back(d.TakeKey());
  return out;
}

// An extended key takes two entries in codes, a 0 and then its scan code, so Alt-X is {0, 0x2D}.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<int> codes;
};

class KeyDecoderTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderTable, Decodes) {
  EXPECT_EQ(Decode(GetParam().bytes), GetParam().codes);
}

// The final byte decides what a number means: 13 before "u" is Enter, before "~" it is F3. The
// second parameter is 1 plus the modifier bits, Shift 1, Alt 2, Ctrl 4: in "14;7~" 7 - 1 = 6 is
// Ctrl with Alt on F4, which gives the Alt code 6Bh. A character from an eighth-bit Alt is the
// letter plus 80h: F8h - 80h = 78h, "x", gives 2Dh, whereas B0h - 80h is the digit 0, so the
// degree sign stays a character.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    testing::Values(
        DecodeCase{"Printable", "aZ~ \\", {'a', 'Z', '~', ' ', '\\'}},
        DecodeCase{"Enter", "\r", {13}}, DecodeCase{"CtrlJIsCtrlEnter", "\n", {10}},
        DecodeCase{"DelIsBackspace", "\x7F", {8}},
        DecodeCase{"CtrlHIsCtrlBackspace", "\x08", {127}},
        DecodeCase{"CtrlWIsCtrlBackspace", "\x17", {127}},
        DecodeCase{"OtherControlsPass", "\x01\t\x03", {1, 9, 3}},
        DecodeCase{"NulIsDropped", std::string("\0a", 2), {'a'}},
        DecodeCase{"LoneEsc", "\x1B", {27}}, DecodeCase{"EscEsc", "\x1B\x1B", {27, 27}},
        DecodeCase{"AltX", "\x1Bx", {0, 0x2D}}, DecodeCase{"AltShiftX", "\x1BX", {0, 0x2D}},
        DecodeCase{"AltQ", "\x1Bq", {0, 0x10}}, DecodeCase{"EscThenEnter", "\x1B\r", {27, 13}},
        DecodeCase{"EscThenDigit",
                   "\x1B"
                   "5",
                   {27, '5'}},
        DecodeCase{"CsiCtrlEnter", "\x1B[13;5u", {10}}, DecodeCase{"CsiEnter", "\x1B[13u", {13}},
        DecodeCase{"ModifyOtherKeysCtrlEnter", "\x1B[27;5;13~", {10}},
        DecodeCase{"CsiCtrlBackspace", "\x1B[127;5u", {127}},
        DecodeCase{"Ss3F2", "\x1BOQ", {0, 0x3C}}, DecodeCase{"Ss3F3", "\x1BOR", {0, 0x3D}},
        DecodeCase{"Ss3F4", "\x1BOS", {0, 0x3E}}, DecodeCase{"VtF2", "\x1B[12~", {0, 0x3C}},
        DecodeCase{"VtF3", "\x1B[13~", {0, 0x3D}}, DecodeCase{"VtF4", "\x1B[14~", {0, 0x3E}},
        DecodeCase{"LinuxConsoleF2", "\x1B[[B", {0, 0x3C}},
        DecodeCase{"XtermShiftF3", "\x1B[1;2R", {0, 0x56}},
        DecodeCase{"XtermShiftF4", "\x1B[1;2S", {0, 0x57}},
        DecodeCase{"VtShiftF3", "\x1B[13;2~", {0, 0x56}},
        DecodeCase{"RxvtShiftF3", "\x1B[25~", {0, 0x56}},
        DecodeCase{"RxvtShiftF4", "\x1B[26~", {0, 0x57}},
        DecodeCase{"Arrows", "\x1B[A\x1B[B\x1B[D\x1B[C", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
        DecodeCase{"AppArrows", "\x1BOA\x1BOB", {0, 0x48, 0, 0x50}},
        // Modified keys give the PC's codes for them, so that Ctrl-F4 or Alt-F2 runs nothing.
        DecodeCase{"ShiftUpIsUp", "\x1B[1;2A", {0, 0x48}},
        DecodeCase{"CtrlAndAltArrows",
                   "\x1B[1;5A\x1B[1;3B\x1B[1;5D\x1B[1;9C",
                   {0, 0x8D, 0, 0xA0, 0, 0x73, 0, 0x9D}},
        DecodeCase{"CtrlPageAndDelete", "\x1B[6;5~\x1B[3;5~\x1B[1;5H", {0, 0x76, 0, 0x93, 0, 0x77}},
        DecodeCase{"ModifiedFunctionKeys",
                   "\x1B[1;2Q\x1B[1;5S\x1B[1;3S\x1B[12;5~\x1B[14;7~",
                   {0, 0x55, 0, 0x61, 0, 0x6B, 0, 0x5F, 0, 0x6B}},
        DecodeCase{"CsiAltLetter", "\x1B[120;3u", {0, 0x2D}},
        DecodeCase{"EighthBitAltLetters", "øáÚ°", {0, 0x2D, 0, 0x1E, 0, 0x2C, 0xF8}},
        DecodeCase{"ModifyOtherKeysShiftedLetter", "\x1B[27;2;65~\x1B[27;5;97~", {'A'}},
        DecodeCase{"HomeEnd", "\x1B[H\x1B[F\x1B[1~\x1B[4~", {0, 0x47, 0, 0x4F, 0, 0x47, 0, 0x4F}},
        DecodeCase{"PageKeys", "\x1B[5~\x1B[6~", {0, 0x49, 0, 0x51}},
        DecodeCase{"CyrillicToCp866", "Да я", {0x84, 0xA0, ' ', 0xEF}},
        DecodeCase{"BoxAndBullet", "■░", {0xFE, 0xB0}},
        DecodeCase{"NoBreakSpaceTypesBlank", "\xC2\xA0", {' '}},
        // A character no line can hold comes as the refused key, which answers with the bell.
        DecodeCase{"UnmappableRefused", "€x😀y١٢", {7, 'x', 7, 'y', 7, 7}},
        DecodeCase{"BrokenUtf8Dropped",
                   "\xD0"
                   "a\xFF\x80"
                   "b",
                   {'a', 'b'}},
        DecodeCase{"UnknownCsiSwallowed", "\x1B[99~a\x1B[5;3Zb", {'a', 'b'}},
        DecodeCase{"MouseAndRepliesSwallowed", "\x1B[<0;10;5Mx\x1B[?1;2cy", {'x', 'y'}},
        DecodeCase{"FocusSwallowed", "\x1B[I\x1B[Oz", {'z'}},
        DecodeCase{"BracketedPasteMarksSwallowed", "\x1B[200~ab\x1B[201~", {'a', 'b'}},
        DecodeCase{"OverlongCsiSwallowed", "\x1B[" + std::string(400, '1') + "~c", {'c'}},
        DecodeCase{"CsiBrokenByControl", "\x1B[1\rq", {13, 'q'}},
        DecodeCase{"StalledCsiSwallowed", "\x1B[", {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KeyDecoder, LoneEscWaitsForTheDelay) {
  KeyDecoder d;
  d.Feed(0x1B, 0);
  // An ESC alone may still be the start of a sequence or of an Alt key, so no code is given yet.
  EXPECT_TRUE(d.Incomplete());
  d.Expire(KeyDecoder::kEscapeDelayUs - 1);
  EXPECT_FALSE(d.HasKey());
  d.Feed('x', KeyDecoder::kEscapeDelayUs - 1);  // still within the delay: Alt-X
  // Two codes for one key, the 0 and the scan code; the next line throws the 0 away.
  EXPECT_EQ(d.Pending(), 2u);
  d.TakeKey();
  EXPECT_EQ(d.TakeKey(), 0x2D);
  d.Feed(0x1B, 100'000);
  // The delay counts from the time of this ESC, not from the first one.
  d.Expire(100'000 + KeyDecoder::kEscapeDelayUs);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), 27);
  EXPECT_FALSE(d.Incomplete());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsDecodesWhole) {
  KeyDecoder d;
  d.Feed(0x1B, 0);
  d.Feed('[', 10);
  // Only 10 microseconds after the bracket, so expiring here must not give up the sequence that is
  // still arriving.
  d.Expire(20);
  d.Feed('1', 30);
  d.Feed('3', 30);
  d.Feed('~', 40);
  ASSERT_EQ(d.Pending(), 2u);
  d.TakeKey();
  EXPECT_EQ(d.TakeKey(), 0x3D);
}

TEST(KeyDecoder, RandomBytesNeverLeaveAHalfExtendedKey) {
  // The seed is fixed, so a failure repeats with the same bytes.
  uint32_t seed = 12345;
  KeyDecoder d;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after a short period.
    // The bytes come 10 microseconds apart, which leaves no long pauses between them.
    d.Feed(static_cast<uint8_t>(seed >> 16), static_cast<uint64_t>(i) * 10);
  }
  // The last byte came at 1,999,990, so about eight seconds have passed and whatever was left
  // unfinished has to be settled.
  d.Expire(10'000'000);
  EXPECT_FALSE(d.Incomplete());
  while (d.HasKey()) {
    const uint8_t key = d.TakeKey();
    if (key == 0) {
      ASSERT_TRUE(d.HasKey());  // an extended key always comes with its scan code
      // A second 0 would mean that the pairs have slipped and a lead byte was taken for a scan
      // code.
      EXPECT_NE(d.TakeKey(), 0);
    }
  }
}

}  // namespace
}  // namespace vorn
