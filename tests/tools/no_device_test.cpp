// SPDX-License-Identifier: GPL-2.0-or-later
// Commands on an empty channel: the floating bus reads FFh, every status bit set, DRQ included.
// Nothing it seems to offer is data, and nothing may be reported as received or successful.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/case_name.h"
#include "support/shell_harness.h"

namespace vorn::test {
namespace {

struct NoDeviceCase {
  const char* name;
  const char* command;
  const char* says;   // the line that tells there is no device
  const char* never;  // what a floating bus must not bring
};

class NoDevice : public testing::TestWithParam<NoDeviceCase> {};

std::string Screen(const ShellHarness& h) {
  std::string rows;
  for (int row = 1; row <= 25; ++row) rows += h.Row(row) + "\n";
  return rows;
}

TEST_P(NoDevice, EmptyChannelIsToldAndNothingIsTaken) {
  const NoDeviceCase c = GetParam();
  ShellHarness h;
  h.Start();
  h.Run();
  h.Command(c.command);
  const std::string screen = Screen(h);
  EXPECT_NE(screen.find(c.says), std::string::npos) << screen;
  EXPECT_EQ(screen.find(c.never), std::string::npos) << screen;
  const auto rx = h.dir / "vorn_rx.buf";
  EXPECT_TRUE(!std::filesystem::exists(rx) || std::filesystem::file_size(rx) == 0);
}

INSTANTIATE_TEST_SUITE_P(
    FloatingBus, NoDevice,
    testing::Values(NoDeviceCase{"Rx", "rx", "No device: the status reads FFh, nothing to receive.",
                                 "ÿÿ"},
                    NoDeviceCase{"SmartData", "smart data", "No device here (the status reads FFh)",
                                 "Successful"}),
    CaseName());

}  // namespace
}  // namespace vorn::test
