// Dial-up modem: dial records byte for byte, the result table, and a call
// that comes up after a few checks and carries frames to a loopback peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "mid_fixture.h"
#include "modem.h"
#include "osal.h"
#include "peer_process.h"

namespace {

using Record = std::array<uint8_t, 128>;

// The expected record, written field by field at its byte offsets.
struct Expect {
  Record b{};
  void word(int off, int32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
  void text(int off, const char* t) { std::memcpy(&b[off], t, std::strlen(t)); }
};

Record bytes_of(const ST_MODEM_DIAL& d) {
  Record r;
  std::memcpy(r.data(), &d, 128);
  return r;
}

class ModemTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    simctl::modem::reset();
    mid::modem_icon_stop = true;  // the icon thread ends after one pass
  }
};

TEST_F(ModemTest, DialRecords) {
  // {legacy bytes, mode} -> expected platform record.
  struct Case {
    std::array<uint8_t, 10> legacy;
    uint8_t mode;
    int dial_mode, async;
    const char* rate;
    const char* format;
  } cases[] = {
      {{0, 0, 20, 0, 70, 5, 0x45, 1, 6, 0}, 1, 1, 0, "9600", "8,n,1"},       // sync 9600
      {{0, 0, 20, 0, 70, 5, 0x25, 1, 6, 0}, 1, 1, 0, "2400", "8,n,1"},       // the device API's 2400
      {{0, 0, 20, 0, 70, 5, 0x05, 1, 6, 0}, 1, 1, 0, "1200", "8,n,1"},
      {{1, 4, 2, 3, 99, 5, 0x80, 1, 6, 0xF3}, 1, 2, 1, "56000", "7,e,1"},  // nibble 15 capped at 14
      {{1, 5, 2, 3, 45, 5, 0x80, 1, 6, 0x00}, 0, 0, 1, "1200", "8,n,1"},   // zero nibble keeps sync rate
      {{0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0x08}, 1, 1, 0, "1200,B202", ""},
      {{0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0x0F}, 1, 1, 0, "1200,V23C", ""},    // nibble 15 capped at 9
      {{0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0x05}, 1, 1, 0, "1200", ""},         // empty format row
  };
  for (const auto& c : cases) {
    ModemDialPara p;
    std::memcpy(&p, c.legacy.data(), 10);
    Expect e;
    e.word(0, c.dial_mode);
    e.word(4, c.async);
    e.word(8, c.legacy[0]);
    e.word(12, c.legacy[4] / 10);
    e.word(16, c.legacy[5]);
    e.word(20, (c.legacy[1] >> 2) & 1);
    e.word(24, c.legacy[1] & 1);
    e.word(28, c.legacy[2]);
    e.word(32, c.legacy[3]);
    e.text(36, c.rate);
    e.text(56, c.format);
    e.word(76, 60);
    e.word(80, c.legacy[7]);
    e.word(84, c.legacy[8]);
    EXPECT_EQ(bytes_of(mid::modem_dial_record(&p, c.mode)), e.b) << c.rate << " " << c.format;
  }
  for (uint8_t mode : {0, 1}) {
    Expect e;
    e.word(0, mode);
    e.word(12, 7);
    e.word(16, 8);
    e.word(20, 1);
    e.word(24, 1);
    e.word(28, 20);
    e.word(32, 10);
    e.text(36, "1200");
    e.text(56, "8,n,1");
    e.word(76, 20);
    e.word(80, 5);
    e.word(84, 6);
    EXPECT_EQ(bytes_of(mid::modem_dial_record(nullptr, mode)), e.b) << int(mode);
  }
}

TEST_F(ModemTest, ResultTable) {
  const int rows[][2] = {{0, 0},      {1, 1},       {-3100, 1},   {-3101, 2},   {-3102, 3},  {-3103, 4},
                         {-3104, 5},  {6, 6},       {8, 8},       {10, 10},     {11, 11},    {-3212, 12},
                         {-3105, 13}, {-3106, 51},  {-3144, 131}, {-3705, 240}, {-3211, 253}, {-3216, 254},
                         {-3185, 232}, {-3187, 239}, {2, 0},      {-9999, 255}};
  for (const auto& r : rows) EXPECT_EQ(ModemRet("OsModemCheck", r[0]), r[1]) << r[0];
  EXPECT_NE(logs().find("OsModemCheck: -9999"), std::string::npos);
}

TEST_F(ModemTest, CallCarriesFramesToPeer) {
  int port = 0;
  const int l = ListenLoopback(1, &port);
  ASSERT_GE(l, 0);
  simctl::modem::set_peer(port);
  simctl::modem::set_checks_to_connect(3);

  EXPECT_EQ(ModemCheck(), 11);  // powers and opens the modem itself; no call yet
  EXPECT_TRUE(simctl::modem::powered());
  EXPECT_EQ(ModemExCommand("AT-STE=0", nullptr, 0, 1000), 0);
  ModemDialPara p = {0, 0, 20, 0, 70, 5, 0x25, 1, 6, 0};
  ASSERT_EQ(ModemDial(&p, "0215551234", 1), 0);
  ASSERT_EQ(ModemDial(&p, "0215551234", 1), 0);  // dialling again hangs up first
  EXPECT_EQ(mid::modem_icon_starts.load(), 1);   // one line-state thread however often we dial
  EXPECT_EQ(simctl::modem::last_number(), "0215551234");
  EXPECT_EQ(std::string(simctl::modem::last_dial().rate), "2400");
  EXPECT_EQ(ModemCheck(), 10);
  EXPECT_EQ(ModemCheck(), 10);
  ASSERT_EQ(ModemCheck(), 0);
  int peer = accept(l, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  const uint8_t frame[] = {0x60, 0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x30, 0x20};
  ASSERT_EQ(ModemTxd(frame, sizeof frame), 0);
  uint8_t got[64];
  pollfd pf{peer, POLLIN, 0};
  ASSERT_EQ(poll(&pf, 1, 5000), 1);
  ASSERT_EQ(recv(peer, got, sizeof got, 0), static_cast<ssize_t>(sizeof frame));
  EXPECT_EQ(std::memcmp(got, frame, sizeof frame), 0);

  sim::clock::set_virtual(true);
  uint8_t buf[2048];
  uint16_t n = 99;
  EXPECT_EQ(ModemRxd(buf, &n), 12);  // nothing waiting
  EXPECT_EQ(n, 0);
  const uint8_t reply[] = {0x60, 0x00, 0x00, 0x00, 0x03, 0x02, 0x10};
  ASSERT_EQ(send(peer, reply, sizeof reply, 0), static_cast<ssize_t>(sizeof reply));
  int rc = 12;
  for (int i = 0; i < 100 && rc == 12; ++i) rc = ModemRxd(buf, &n);  // bytes cross the loopback
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(n, sizeof reply);
  EXPECT_EQ(std::memcmp(buf, reply, sizeof reply), 0);
  EXPECT_EQ(ModemReset(), 0);

  EXPECT_EQ(OnHook(), 0);
  EXPECT_EQ(ModemCheck(), 11);
  EXPECT_EQ(recv(peer, got, sizeof got, 0), 0);  // the far end sees the line drop
  EXPECT_EQ(ModemTxd(frame, sizeof frame), 51);   // no line
  close(peer);
  close(l);
  std::string log = logs();
  EXPECT_NE(log.find("ModemTxd[9]"), std::string::npos);
  EXPECT_EQ(log.find("60 00 03"), std::string::npos);  // lengths only, no frame bytes
}

TEST_F(ModemTest, DialFailuresAndIconPass) {
  ModemDialPara p = {0, 0, 20, 0, 70, 5, 0x45, 1, 6, 0};
  EXPECT_EQ(ModemDial(&p, "", 1), 255);  // empty number: -1003, not in the table
  sim::fault::set("OsModemCheck", -1006, 1);
  sim::fault::set("OsModemOpen", -1006, 2);
  EXPECT_EQ(ModemDial(&p, "123", 1), 255);  // modem cannot be opened
  sim::fault::clear();
  simctl::modem::set_checks_to_connect(1);
  ASSERT_EQ(ModemDial(&p, "123", 1), 0);
  EXPECT_EQ(ModemCheck(), 5);  // no peer answered (-3104)
  mid::modem_icon_pass();     // runs without a screen module
  uint8_t b = 0;
  EXPECT_EQ(ModemAsyncGet(&b), 51);
  EXPECT_EQ(PPPLogin("user", "ppp-secret", 1, 1000), 51);
  EXPECT_EQ(logs().find("ppp-secret"), std::string::npos);
}

}  // namespace
