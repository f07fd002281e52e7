// Serial ports over pseudo-terminals: a frame goes to a peer on the terminal
// side and back; results map through the port table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "mid_fixture.h"
#include "osal.h"
#include "port.h"
#include "sim/ctl.h"

namespace {

class PortTest : public MidTest {
 protected:
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    for (int c = 0; c <= 12; ++c) OsPortClose(c);
    MidTest::TearDown();
  }
  int open_peer(int channel) {
    peer_ = open(simctl::port::peer_path(channel).c_str(), O_RDWR | O_NOCTTY);
    return peer_;
  }
  std::string peer_read(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char buf[256];
      ssize_t r = read(peer_, buf, sizeof buf);
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }
  int peer_ = -1;
};

TEST_F(PortTest, FrameReachesPeerAndComesBackWithTimeOuts) {
  char attr[16];
  std::snprintf(attr, sizeof attr, "%d,8,n,1", 9600);
  EXPECT_EQ(PortClose(11), 0);  // closing a closed port is not reported
  ASSERT_EQ(PortOpen(11, attr), 0);
  EXPECT_EQ(simctl::port::attributes(11), "9600,8,n,1");
  // A peer outside the process learns the terminal side from the control socket.
  EXPECT_EQ(sim::ctl::execute("port 11"), simctl::port::peer_path(11) + "\nok\n");
  EXPECT_EQ(sim::ctl::execute("port 10"), "error channel not open\n");
  EXPECT_EQ(sim::ctl::execute("port 13"), "error channel expected\n");
  EXPECT_EQ(sim::ctl::execute("port 11 2"), "error channel expected\n");
  ASSERT_GE(open_peer(11), 0);
  // Bytes pass unchanged (raw line): NUL, CR, LF and 0xFF included.
  const std::string frame = std::string("{\"Ready\"}\r\n\0\xFF", 13) + "1A2B3C4D";
  ASSERT_EQ(PortSends(11, reinterpret_cast<const uint8_t*>(frame.data()), frame.size()), 0);
  EXPECT_EQ(peer_read(frame.size()), frame);

  sim::clock::set_virtual(true);
  uint8_t buf[64];
  uint64_t t0 = sim::clock::mono_ms();
  EXPECT_EQ(PortRecvs(11, buf, sizeof buf, 100), 0);  // nothing within 100 ms
  EXPECT_GE(sim::clock::mono_ms() - t0, 100u);
  EXPECT_EQ(PortRecv(11, buf, 100), 255);

  const std::string reply = "{Ok}4A1E2F3B";
  ASSERT_EQ(write(peer_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  EXPECT_EQ(PortRecv(11, buf, 100), 0);
  EXPECT_EQ(buf[0], '{');
  int n = PortRecvs(11, buf, sizeof buf, 100);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n)), reply.substr(1));

  EXPECT_EQ(PortReset(11), 0);
  EXPECT_EQ(PortRecvs(11, buf, sizeof buf, 100), 0);
}

// In real time a read waits in one piece: bytes that come in the middle of
// a long wait end it at once, and a wait that nothing ends lasts its time.
TEST_F(PortTest, RealTimeReadEndsWhenBytesComeOrAtItsTimeOut) {
  ASSERT_EQ(PortOpen(11, "9600,8,n,1"), 0);
  ASSERT_GE(open_peer(11), 0);
  sim::clock::set_virtual(false);
  using Clock = std::chrono::steady_clock;
  uint8_t buf[16];
  auto t0 = Clock::now();
  EXPECT_EQ(PortRecvs(11, buf, sizeof buf, 100), 0);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(100));

  const std::string frame = "{Ok}";
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(peer_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  });
  t0 = Clock::now();
  const int n = PortRecvs(11, buf, sizeof buf, 60000);
  const auto waited = Clock::now() - t0;
  peer.join();
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n)), frame.substr(0, static_cast<size_t>(n)));
  EXPECT_LT(waited, std::chrono::seconds(30)) << "the bytes ended the wait, not its time-out";
}

TEST_F(PortTest, ChannelsAndResultCodes) {
  for (int c : {10, 13, 200}) EXPECT_EQ(PortOpen(static_cast<uint8_t>(c), "9600,8,n,1"), 2) << c;
  EXPECT_EQ(logs(), "");  // refused without a platform call or a log line
  for (int c : {0, 9, 12}) EXPECT_EQ(PortOpen(static_cast<uint8_t>(c), "9600,8,n,1"), 0) << c;
  EXPECT_EQ(PortOpen(12, "9600,8,n,1"), 5);     // busy: -1004
  EXPECT_EQ(PortOpen(1, "9600,9,x,1"), 254);    // bad attributes: -1003
  uint8_t b[4];
  EXPECT_EQ(PortRecvs(3, b, 4, 10), -3);        // not open: -1006, negative, not a count
  EXPECT_EQ(PortRecv(3, b, 10), 3);
  EXPECT_EQ(PortSends(3, b, 4), 3);
  EXPECT_EQ(PortTxPoolCheck(3), 3);
  EXPECT_EQ(PortTxPoolCheck(0), 0);

  const struct {
    int platform, legacy;
    bool logged;
  } cases[] = {{0, 0, false}, {-1006, 3, true}, {-1004, 5, true}, {-1005, 240, true},
               {-1003, 254, true}, {-2000, 255, true}, {7, 255, false}};
  for (const auto& c : cases) {
    std::string before = logs();
    EXPECT_EQ(PortRet("OsPortRecv", c.platform), c.legacy) << c.platform;
    EXPECT_EQ(logs().size() > before.size(), c.logged) << c.platform;
  }
  EXPECT_NE(logs().find("PortTxPoolCheck: -1006"), std::string::npos);
  EXPECT_EQ(SetHeartBeat(1, 2, 3, 4), 0);
}

}  // namespace
