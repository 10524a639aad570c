// SPDX-License-Identifier: GPL-2.0-or-later
// ID and READ NATIVE MAX on drives beyond 28 bits: the capacity of words 100-103 on the screen
// and row 2, and the native maximum read in the form that can hold it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "device/identify.h"
#include "drive/identify_command.h"
#include "drive/init_standby.h"
#include "features/feature_scenario.h"

namespace vorn::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// A shell on device 1, the bench's only drive. Heads and sectors are fixed at 16 and 63, so a
// cylinder holds 1008 sectors; the test's `keys` join the same drive entry and set capacity and
// features.
struct WideScenario : BenchScenario {
  explicit WideScenario(std::string_view keys)
      : BenchScenario("[[drive]]\ndevice = 1\nserial = \"WD-1\"\nheads = 16\nsectors = 63\n" +
                      std::string(keys)) {
    StartOn(1);
  }
  // Returns the first match in rows 3 to 24 whole. Without a match it returns a sentence instead,
  // so the caller's comparison fails and its output names the text sought.
  std::string RowStarting(std::string_view text) const {
    for (int row = 3; row <= 24; ++row)
      if (h.Row(row).starts_with(text)) return h.Row(row);
    return "no row starts with " + std::string(text);
  }
};

// Cylinders are the capacity over 1008, rounded down: 300000000 gives 297619. The size is capacity
// / 2 / 1024, here 146484.
TEST(IdLba48, ShowsTheWholeCapacityAndWidensRowTwoAsLittleAsNeeded) {
  const struct {
    const char* capacity;
    const char* sectors_row;
    const char* size_row;
    // The cylinder field grows to the left: six digits from column 5 and eight from column 3 both
    // end at column 10.
    int cylinder_column;
    const char* cylinders;
    int capacity_column;
    const char* capacity_field;
  } cases[] = {
      {"300000000", "sn:WD-1   fw:1.0   Sectors:300000000", "Size = 146484Mb", 5, "297619", 28,
       " 300000000"},
      // 16 TB: eleven digits keep the field's right end and take the bracket before it.
      {"31251759104", "sn:WD-1   fw:1.0   Sectors:31251759104", "Size = 15259648Mb", 3, "31003729",
       27, "31251759104"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    WideScenario s("capacity = " + std::string(c.capacity) + "\nfeatures = []\n");
    s.h.Command("id");
    EXPECT_EQ(s.RowStarting("sn:"), c.sectors_row);
    EXPECT_EQ(s.RowStarting("Size"), c.size_row);
    // The bench text lists no features, so a capacity beyond 28 bits is enough to bring the 48bit
    // label.
    EXPECT_TRUE(s.RowStarting("Features").starts_with("Features: LBA 48bit "));
    const std::string cylinders = c.cylinders, field = c.capacity_field;
    EXPECT_EQ(s.h.Text(c.cylinder_column, 2, static_cast<int>(cylinders.size())), cylinders);
    EXPECT_EQ(s.h.Text(c.capacity_column, 2, static_cast<int>(field.size())), field);
    EXPECT_EQ(s.h.Text(38, 2, 1), "]");
    EXPECT_EQ(s.h.Attr(c.capacity_column, 2), 0x02);
  }
}

TEST(IdLba48, NativeMaxIsReadWithTheExtFormWhereItMayExceed28Bits) {
  const struct {
    const char* what;
    const char* keys;
    // ECh is IDENTIFY, F8h READ NATIVE MAX ADDRESS and 27h its EXT form. The small drive stops at
    // F8h despite its 48-bit commands, as its maximum of 999999 lies below the 28-bit ceiling.
    std::vector<uint8_t> commands;
    const char* light;
  } cases[] = {
      {"whole drive beyond 28 bits",
       "capacity = 300000000\nfeatures = [\"hpa\"]\n",
       {0xEC, 0x27},
       "   "},
      // The capacity lies below 2^28; F8h can say no more than 0FFFFFFFh, so 27h is asked.
      {"area hides the part beyond",
       "capacity = 300000000\nfeatures = [\"hpa\"]\nhpa = 200000000\n",
       {0xEC, 0xF8, 0x27},
       "HPA"},
      {"small drive with 48-bit commands",
       "capacity = 1000000\nfeatures = [\"hpa\", \"lba48\"]\n",
       {0xEC, 0xF8},
       "   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WideScenario s(c.keys);
    s.h.Command("id");
    EXPECT_EQ(s.Commands(), c.commands);
    // Only the second case has native maximum + 1 (300000000) above the capacity (200000000); in
    // the others they are equal and the light stays blank.
    EXPECT_EQ(s.h.Text(43, 1, 3), c.light);
  }
}

TEST(IdLba48, ExtReadWritesEachRegisterTwiceAndReadsTheHighOrderBytesBack) {
  WideScenario s("capacity = 300000000\nfeatures = [\"hpa\"]\n");
  s.h.Command("id");
  // ID has already sent a 27h of its own; clearing leaves just the writes of the call below.
  s.trace.Clear();
  const NativeMax native = ReadNativeMax(s.h.v);
  // This is 11E1A2FFh: the top byte, 11h, comes from the high-order read, so losing that read
  // would change the address.
  EXPECT_EQ(native.address, 299'999'999);
  EXPECT_TRUE(native.ext);
  Writes writes = s.trace.Writes();
  // Drops the selects that polling repeats, so the number of polls does not matter; the 40h
  // written to the same port stays.
  std::erase(writes, std::pair<uint16_t, uint16_t>{0x1F6, 0xA0});
  EXPECT_EQ(writes, (Writes{{0x1F1, 0x00},
                            {0x1F1, 0x00},
                            {0x1F2, 0x00},
                            {0x1F2, 0x00},
                            {0x1F3, 0x00},
                            {0x1F3, 0x00},
                            {0x1F4, 0x00},
                            {0x1F4, 0x00},
                            {0x1F5, 0x00},
                            {0x1F5, 0x00},
                            {0x1F6, 0x40},
                            {0x1F7, 0x27},
                            {0x3F6, 0x80},  // between the low and the high-order reads
                            {0x3F6, 0x00}}));
}

}  // namespace
}  // namespace vorn::test
