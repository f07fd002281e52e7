// The cash register's serial port: channel 11 at 9600,8,n,1, with a peer on
// the pseudo-terminal's other side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "dmg_cash.h"
#include "mid_fixture.h"
#include "osal.h"

namespace {

// Closes the cash port after each test so the next test starts with channel DMG_CASH_PORT closed.
class DmgCashTest : public MidTest {
 protected:
  void TearDown() override {
    OsPortClose(DMG_CASH_PORT);
    MidTest::TearDown();
  }
};

TEST_F(DmgCashTest, OpensPortElevenAndMovesFrames) {
  dmgCash_OpenSerialPort();
  EXPECT_EQ(simctl::port::attributes(DMG_CASH_PORT), "9600,8,n,1");
  // The second open must close and reopen the port, so the peer path fetched next belongs to the
  // live port.
  dmgCash_OpenSerialPort();  // a second open closes the first
  const std::string peer = simctl::port::peer_path(DMG_CASH_PORT);
  ASSERT_FALSE(peer.empty());
  // Opens the pseudo-terminal's far end. Raw mode keeps its line discipline from changing or
  // holding back the bytes.
  int fd = open(peer.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);

  const std::string frame = "{\"amount\":\"12000\"}0A1B2C3D";
  EXPECT_EQ(dmgCash_SerialSendData(reinterpret_cast<const uint8_t*>(frame.data()),
                                   static_cast<uint16_t>(frame.size())),
            0);
  std::string got;
  char buf[64];
  // Reads until the whole frame has arrived, since the pseudo-terminal may hand it over in several
  // pieces.
  while (got.size() < frame.size()) {
    ssize_t n = read(fd, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, frame);

  uint8_t in[64] = {0};
  EXPECT_EQ(dmgCash_SerialReceiveData(in, sizeof in), 0);  // nothing within 100 ms
  ASSERT_EQ(write(fd, "PING", 4), 4);
  int n = 0;
  // Polls up to 50 times, because the bytes written at the far end may not have reached the port
  // on the first receive.
  for (int i = 0; i < 50 && n == 0; ++i) n = dmgCash_SerialReceiveData(in, sizeof in);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 4), "PING");
  EXPECT_EQ(dmgCash_ResetSerialPort(), 0);
  EXPECT_EQ(dmgCash_GetSerialBufferCount(), -1);
  close(fd);
}

// With the port closed, the send gives non-zero and the receive a negative code.
TEST_F(DmgCashTest, ClosedPortGivesThePortModulesCodes) {
  OsPortClose(DMG_CASH_PORT);
  uint8_t b[4];
  EXPECT_NE(dmgCash_SerialSendData(b, 4), 0);
  EXPECT_LT(dmgCash_SerialReceiveData(b, 4), 0);
}

}  // namespace
