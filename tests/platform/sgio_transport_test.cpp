// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_transport.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>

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

uint64_t RealUs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// A scripted sg driver. Its clock is real time plus the time its waits and its scripted
// commands pretend to take. A command either ends within the ioctl after `takes_us`, or, when
// `blocks` is set, blocks in a real sleep that only a signal ends, and then answers `takes_us`
// after it was sent through read(), by pack id. Every reply carries its pack id in
// host_status, so a test sees whose reply it got.
struct ScriptedNode : SgNode {
  struct State {
    bool configures = true;
    bool blocks = false;
    uint64_t takes_us = 20;
    int sg_io = 0, sends = 0, takes = 0, awaits = 0;
    uint64_t fake_us = 0;
    uint64_t readings = 0, latest_us = 0;
    std::map<int, uint64_t> running;  // pack id -> when its reply is ready
  };
  explicit ScriptedNode(State& state) : s(state) {}

  bool Configure() override { return s.configures; }
  int SgIo(sg_io_hdr_t& h) override {
    ++s.sg_io;
    if (!s.blocks) {
      s.fake_us += s.takes_us;
      h.host_status = uint16_t(h.pack_id);
      return 0;
    }
    const uint64_t sent = Now();
    const timespec two_s{2, 0};
    if (nanosleep(&two_s, nullptr) == 0) return ENOSYS;  // nothing ended the call
    s.running[h.pack_id] = sent + s.takes_us;
    return EINTR;
  }
  int Send(const sg_io_hdr_t& h) override {
    ++s.sends;
    s.running[h.pack_id] = Now() + s.takes_us;
    return 0;
  }
  int Take(sg_io_hdr_t& h) override {
    ++s.takes;
    for (auto it = s.running.begin(); it != s.running.end(); ++it) {
      if ((h.pack_id != -1 && it->first != h.pack_id) || it->second > Now()) continue;
      h.host_status = uint16_t(it->first);
      s.running.erase(it);
      return 0;
    }
    return EAGAIN;
  }
  bool Await(uint32_t wait_us) override {
    ++s.awaits;
    const uint64_t until = Now() + wait_us;
    for (const auto& [id, ready] : s.running)
      if (ready <= until) {
        s.fake_us += ready > Now() ? ready - Now() : 0;
        return true;
      }
    s.fake_us += wait_us;
    return false;
  }
  uint64_t Now() const { return RealUs() + s.fake_us; }
  // The clock the transport reads, its readings counted as the machine's clock counts them.
  uint64_t NowUs() override {
    ++s.readings;
    return s.latest_us = Now();
  }
  uint64_t Readings() override { return s.readings; }
  uint64_t RecentUs(uint64_t readings) override {
    return readings != s.readings ? s.latest_us : NowUs();
  }

  State& s;
};

const uint8_t kCdb[16] = {0x85};

SgioRequest Request(bool harmless, DataDirection direction = DataDirection::None) {
  SgioRequest r;
  r.cdb = kCdb;
  r.timeout_ms = 30'000;
  r.resend_harmless = harmless;
  r.direction = direction;
  return r;
}

// As the busy wait polls: the look right after the command, then 500 us waits.
int PollsUntilReply(SgioTransport& t, SgioReply& reply, int limit = 1'000'000) {
  std::optional<SgioReply> r = t.Poll(0);
  int polls = 0;
  while (!r && polls < limit) {
    ++polls;
    r = t.Poll(500);
  }
  if (r) reply = *r;
  return polls;
}

// A command that answers within the call costs that one call, and the waits that follow
// count what 500 us polling would: the time the call took is owed to them.
TEST(SgNodeTransport, OneCallACommandAndThePollCountsOfPolling) {
  const struct {
    uint64_t takes_us;
    int polls;
  } cases[] = {{20, 1}, {400, 1}, {600, 2}, {1'200, 3}, {8'800, 18}};
  for (const auto& c : cases) {
    ScriptedNode::State s;
    s.takes_us = c.takes_us;
    SgNodeTransport t(std::make_unique<ScriptedNode>(s));
    for (int command = 1; command <= 2; ++command) {
      t.Start(Request(true));
      SgioReply reply;
      EXPECT_EQ(PollsUntilReply(t, reply), c.polls) << c.takes_us;
      EXPECT_EQ(reply.error, 0);
      EXPECT_EQ(reply.host_status, command) << "its own reply";
      EXPECT_FALSE(t.Poll(500));
    }
    EXPECT_EQ(s.sg_io, 2) << c.takes_us;
    EXPECT_EQ(s.sends + s.takes + s.awaits, 0) << c.takes_us;
  }
}

// The send is timed from a clock reading the caller took after the command write, where
// there is one, as the drive starts at that write: the time the caller spent after that
// reading counts towards the command, and the transport reads the clock once a command.
TEST(SgNodeTransport, AReadingSinceTheWriteTimesTheSend) {
  const struct {
    bool caller_reads;
    uint64_t work_us;
    int polls;
    uint64_t transport_readings;
  } cases[] = {{false, 100, 1, 2}, {true, 100, 1, 1}, {false, 300, 1, 2}, {true, 300, 2, 2}};
  for (const auto& c : cases) {
    ScriptedNode::State s;
    s.takes_us = 300;
    auto owned = std::make_unique<ScriptedNode>(s);
    ScriptedNode* node = owned.get();
    SgNodeTransport t(std::move(owned));
    t.Start(Request(true));
    if (c.caller_reads) node->NowUs();
    s.fake_us += c.work_us;  // the caller's work before its first status read
    const uint64_t before = s.readings;
    SgioReply reply;
    // 300 + 300 us is past the first 500 us poll; the debt's settling reads the clock then.
    EXPECT_EQ(PollsUntilReply(t, reply), c.polls) << c.caller_reads << " " << c.work_us;
    EXPECT_EQ(s.readings - before, c.transport_readings) << c.caller_reads << " " << c.work_us;
  }
}

// A command that could do harm if sent twice, or a node that cannot keep an interrupted
// reply, goes by write, wait and read, as before.
TEST(SgNodeTransport, OtherCommandsAndOtherNodesWriteAndRead) {
  for (const bool harmless : {false, true}) {
    ScriptedNode::State s;
    s.configures = !harmless;
    s.takes_us = 1'200;
    SgNodeTransport t(std::make_unique<ScriptedNode>(s));
    t.Start(Request(harmless));
    SgioReply reply;
    EXPECT_EQ(PollsUntilReply(t, reply), 3);
    EXPECT_EQ(reply.host_status, 1);
    EXPECT_EQ(s.sg_io, 0);
    EXPECT_EQ(s.sends, 1);
  }
}

// The watch ends a call that runs on: no poll waits much longer than it asked, the status
// stays busy, and the reply comes by read() when the drive answers, or the kernel's time-out
// answers for it; with neither the transport gives up, bounded.
TEST(SgNodeTransport, ALongCommandFallsBackAndStillTimesOut) {
  const struct {
    uint64_t answers_at_us;
    int error;
  } cases[] = {{200'000, 0}, {30'000'000, 0}, {100'000'000, ETIMEDOUT}};
  for (const auto& c : cases) {
    ScriptedNode::State s;
    s.blocks = true;
    s.takes_us = c.answers_at_us;
    SgNodeTransport t(std::make_unique<ScriptedNode>(s));
    const uint64_t sent = RealUs();
    t.Start(Request(true));
    EXPECT_FALSE(t.Poll(0));
    const uint64_t first = RealUs() - sent;
    EXPECT_GE(first, CallWatch::kLookUs);
    EXPECT_LT(first, 500'000u) << "the watch ended the call";
    SgioReply reply;
    PollsUntilReply(t, reply);
    const uint64_t took = RealUs() + s.fake_us - sent;
    EXPECT_EQ(reply.error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(reply.host_status, 1);
      EXPECT_GE(took, c.answers_at_us);
      EXPECT_LT(took, c.answers_at_us + 10'000);
    } else {
      EXPECT_GE(took, 40'000'000u);  // the command's 30 s and the grace after it
      EXPECT_LT(took, 41'000'000u);
    }
    EXPECT_EQ(s.sg_io, 1);
    EXPECT_EQ(s.sends, 0);
  }
}

// Esc ends the caller's wait; the command it left is never answered to the next one: its
// reply is read away first, and until it has come nothing else is sent.
TEST(SgNodeTransport, AReplyWhoseWaitWasBrokenIsNobodys) {
  ScriptedNode::State s;
  s.blocks = true;
  s.takes_us = 100'000;
  SgNodeTransport t(std::make_unique<ScriptedNode>(s));
  t.Start(Request(true));
  EXPECT_FALSE(t.Poll(0));
  EXPECT_FALSE(t.Poll(500));  // and Esc

  s.blocks = false;
  s.takes_us = 20;
  t.Start(Request(true));  // while command 1 still runs: refused, not sent
  SgioReply reply;
  PollsUntilReply(t, reply);
  EXPECT_EQ(reply.error, EBUSY);
  EXPECT_EQ(s.sg_io, 1);

  s.fake_us += 100'000;                        // command 1 has answered
  t.Start(Request(true, DataDirection::Out));  // its data could be the stale reply's
  PollsUntilReply(t, reply);
  EXPECT_EQ(reply.error, EIO);
  EXPECT_EQ(s.sg_io, 1);

  t.Start(Request(true));
  PollsUntilReply(t, reply);
  EXPECT_EQ(reply.error, 0);
  EXPECT_EQ(reply.host_status, 4) << "the reply of the fourth command";
  EXPECT_TRUE(s.running.empty());
}

}  // namespace
}  // namespace vorn
