// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/io_port_owners.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vorn {
namespace {

// Text in the form of /proc/ioports is turned into a list of regions by ParseIoPorts,
// FindDriverOnPorts looks in that list for a kernel driver on the ports asked for, and
// DescribeHolder words the advice to the user. These are the port ranges, first and last
// inclusive, that the searches use.
const std::vector<std::pair<uint16_t, uint16_t>> kAtaPorts{
    {0x1F0, 0x1F7}, {0x3F6, 0x3F6}, {0x170, 0x177}, {0x376, 0x376}, {0x9400, 0x9407}};

// A PIIX controller as /proc/ioports shows it with and without ata_piix bound.
constexpr const char* kBound =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0170-0177 : 0000:00:01.1\n"
    "    0170-0177 : ata_piix\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "    01f0-01f7 : ata_piix\n"
    "  0376-0376 : 0000:00:01.1\n"
    "    0376-0376 : ata_piix\n"
    "  03f8-03ff : serial\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c03f : 0000:00:03.0\n"
    "    c000-c03f : e1000\n";

// The PCI device's own reservations remain when no driver is bound, so a region on these ports is
// not yet a conflict.
constexpr const char* kFree =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0170-0177 : 0000:00:01.1\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "  0376-0376 : 0000:00:01.1\n"
    "  03f6-03f6 : 0000:00:01.1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c03f : 0000:00:03.0\n"
    "    c000-c03f : e1000\n";

TEST(IoPortOwners, ParsesRegionsWithTheirParents) {
  const auto r = ParseIoPorts(kBound);
  ASSERT_EQ(r.size(), 13u);
  // Index 3 is the line indented below the PCI device at index 2, and the indentation alone gives
  // it that parent.
  EXPECT_EQ(r[3].first, 0x170);
  EXPECT_EQ(r[3].last, 0x177);
  EXPECT_EQ(r[3].name, "ata_piix");
  EXPECT_EQ(r[3].parent, "0000:00:01.1");
  EXPECT_EQ(r[9].name, "PCI conf1");
  EXPECT_EQ(r[9].parent, "");
}

TEST(IoPortOwners, NamesTheDriverAndHowToUnbindIt) {
  const auto h = FindDriverOnPorts(ParseIoPorts(kBound), kAtaPorts);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->driver, "ata_piix");
  // The ports asked for begin with 1F0h, yet 0170-0177 is reported, the first match in the
  // listing's order.
  EXPECT_EQ(DescribeHolder(*h),
            "Ports 0170-0177 are held by the kernel driver ata_piix (PCI device 0000:00:01.1); "
            "unbind it first with: echo 0000:00:01.1 > /sys/bus/pci/drivers/ata_piix/unbind "
            "(or blacklist the module).");
}

TEST(IoPortOwners, PciReservationsAndOtherDevicesDoNotCount) {
  EXPECT_FALSE(FindDriverOnPorts(ParseIoPorts(kFree), kAtaPorts));
  EXPECT_FALSE(FindDriverOnPorts(ParseIoPorts(""), kAtaPorts));
  // At the top level there is no PCI device to unbind, so the advice is to remove the module.
  const auto legacy = FindDriverOnPorts(ParseIoPorts("9400-9407 : pata_legacy\n"), kAtaPorts);
  ASSERT_TRUE(legacy);
  EXPECT_NE(DescribeHolder(*legacy).find("modprobe -r pata_legacy"), std::string::npos);
}

TEST(IoPortOwners, PermissionFailuresSayWhatIsMissing) {
  EXPECT_NE(DescribePortPermissionError(ENOSYS, true, true).find("CONFIG_X86_IOPL_IOPERM"),
            std::string::npos);
  // The same EPERM gets three different explanations below, chosen by the two flags.
  EXPECT_NE(DescribePortPermissionError(EPERM, true, true).find("locked down"), std::string::npos);
  EXPECT_NE(DescribePortPermissionError(EPERM, true, false).find("CAP_SYS_RAWIO"),
            std::string::npos);
  EXPECT_NE(DescribePortPermissionError(EPERM, false, false).find("needs root"), std::string::npos);
}

}  // namespace
}  // namespace vorn
