// SPDX-License-Identifier: GPL-2.0-or-later
// The cable: master and slave, absent and empty places, the data port and soft reset.
#include <gtest/gtest.h>

#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

const std::string kTwoDrives = OneDrive() +
                               "[[drive]]\ndevice = 2\nmodel = \"SLAVE\"\ncapacity = 2000\n"
                               "media = \"d2.img\"\n"
                               "[[drive]]\ndevice = 3\ncapacity = 5000\nmedia = \"d3.img\"\n"
                               "[[channel]]\nindex = 4\nfloating = 0x00\n";

class BusWiring : public ::testing::Test {
 protected:
  TempDir dir;
  RegisterDriver r{kTwoDrives, dir.path()};
};

TEST_F(BusWiring, IdleDriveReadsReadyAndSeekComplete) {
  r.clock.AdvanceUs(5000);  // clear of the index pulse
  EXPECT_EQ(r.Status() & ~kIdx, kDrdy | kDsc);
}

TEST_F(BusWiring, BothDrivesLatchWritesButOnlyTheSelectedOneAnswers) {
  r.Out(6, 0xA0);
  r.Out(2, 0x12);
  r.Out(3, 0x34);
  r.Out(6, 0xB0);
  EXPECT_EQ(r.In(2), 0x12);  // the slave latched the same writes
  EXPECT_EQ(r.In(3), 0x34);
  r.Out(3, 0x56);
  r.Out(6, 0xA0);
  EXPECT_EQ(r.In(3), 0x56);
  // A command runs only on the selected drive: the master stays idle while the slave works.
  r.Out(6, 0xB0);
  r.Out(7, 0xEC);
  EXPECT_EQ(r.Status(), kBsy);
  r.Out(6, 0xA0);
  EXPECT_FALSE(r.Status() & kBsy);
}

TEST_F(BusWiring, AbsentSlaveReadsStatusZeroAndEmptyChannelFloats) {
  r.Channel(1);  // device 3 present, device 4 absent
  r.Out(6, 0xA0);
  r.Out(3, 0x77);
  r.Out(6, 0xB0);
  EXPECT_EQ(r.Status(), 0x00);
  EXPECT_EQ(r.In(3), 0x77);  // the master answers the other registers for it
  r.Out(7, 0xEC);            // and nobody runs a command for the absent slave
  r.Out(6, 0xA0);
  EXPECT_FALSE(r.Status() & kBsy);

  r.Channel(3);
  EXPECT_EQ(r.Status(), 0xFF);
  EXPECT_EQ(r.In(1), 0xFF);
  EXPECT_EQ(r.Word(), 0xFFFF);
  r.Channel(4);  // floating = 0x00 in the bench
  EXPECT_EQ(r.Status(), 0x00);
}

TEST_F(BusWiring, ByteReadOfTheDataPortTakesAWholeWord) {
  r.Out(6, 0xA0);
  r.Out(7, 0xEC);
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  const uint16_t w0 = r.Word();
  const uint8_t low_of_w1 = r.In(0);
  const uint16_t w2 = r.Word();
  EXPECT_EQ(w0, 0x0040);
  EXPECT_EQ(low_of_w1, 1000 & 0xFF);  // word 1, cylinders: its high byte is lost
  EXPECT_EQ(w2, 0);                   // word 2 came next
}

TEST_F(BusWiring, BusyDriveAnswersEveryRegisterWithStatusAndIgnoresWrites) {
  r.Out(6, 0xA0);
  r.Out(3, 0x11);
  r.Out(7, 0xEC);
  EXPECT_EQ(r.In(3), kBsy);
  EXPECT_EQ(r.In(1), kBsy);
  r.Out(3, 0x99);
  r.WaitNotBusy();
  EXPECT_EQ(r.In(3), 0x11);
}

TEST_F(BusWiring, SoftResetHoldsBothDrivesBusyThenLeavesTheSignature) {
  r.Out(6, 0xA0);
  r.LbaCommand(0x20, 5, 1);  // a read in progress is abandoned
  r.Control(0x04);
  r.clock.AdvanceUs(100'000);
  EXPECT_EQ(r.Status(), kBsy);
  r.Out(6, 0xB0);
  EXPECT_EQ(r.Status(), kBsy);
  r.Control(0x00);
  r.clock.AdvanceUs(29'000);
  EXPECT_EQ(r.Status(), kBsy);  // reset time of 30 ms
  r.clock.AdvanceUs(2'000);
  r.Out(6, 0x00);
  for (int dev : {0x00, 0x10}) {
    r.Out(6, static_cast<uint8_t>(dev));
    EXPECT_EQ(r.Status() & ~kIdx, kDrdy | kDsc);
    EXPECT_EQ(r.In(1), 0x01);
    EXPECT_EQ(r.In(2), 0x01);
    EXPECT_EQ(r.In(3), 0x01);
    EXPECT_EQ(r.In(4), 0x00);
    EXPECT_EQ(r.In(5), 0x00);
  }
  r.Out(6, 0x00);
  EXPECT_EQ(r.In(6), 0x00);
}

TEST_F(BusWiring, UnknownOpcodeAbortsAtOnce) {
  for (int op : {0x00, 0x25, 0xC8, 0xE7, 0xFF}) {
    r.Out(6, 0xA0);
    r.Out(7, static_cast<uint8_t>(op));
    EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq), kErr) << int(op);
    EXPECT_EQ(r.In(1), 0x04) << int(op);
    EXPECT_LE(r.waited_us, 100u);
  }
}

// While a command's data phase asks for data a new command is refused, as a real drive may:
// the drive still offers the old command's data. A soft reset ends it; then commands run.
TEST_F(BusWiring, NewCommandIsRefusedWhileADataPhaseAsksAndAResetEndsIt) {
  r.Out(6, 0xA0);
  r.Out(7, 0xEC);
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  r.Words(10);
  r.LbaCommand(0x40, 0, 1);
  EXPECT_EQ(r.WaitNotBusy() & (kDrq | kErr | kBsy), kDrq);
  r.Control(0x04);
  r.Control(0x00);
  EXPECT_EQ(r.WaitNotBusy() & kDrq, 0u);
  r.LbaCommand(0x40, 0, 1);
  EXPECT_EQ(r.WaitNotBusy() & (kDrq | kErr | kBsy), 0u);
}

}  // namespace
}  // namespace vorn::sim::testing
