// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace vorn {
namespace {

// Without an sg node the blocking ioctl runs on a helper thread: each started command comes
// back through Poll, one after the other. A pipe takes no SG_IO, so each ends with ENOTTY.
TEST(LinuxSgioTransport, StartedCommandsComeBackThroughPollOneByOne) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  LinuxSgioTransport transport{UniqueFd(fds[0])};
  const uint8_t cdb[16] = {0x85};
  SgioRequest request;
  request.cdb = cdb;
  for (int i = 0; i < 3; ++i) {
    transport.Start(request);
    std::optional<SgioReply> reply;
    for (int tries = 0; !reply && tries < 100; ++tries) reply = transport.Poll(100'000);
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->error, ENOTTY);
    EXPECT_FALSE(transport.Poll(0)) << "one reply per command";
  }
  EXPECT_EQ(transport.Execute(request).error, ENOTTY);  // the ioctl itself, on this thread
}

}  // namespace
}  // namespace vorn
