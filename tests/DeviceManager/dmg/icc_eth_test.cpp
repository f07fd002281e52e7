// Chip-card wrapper against a scripted card, and the Ethernet settings and
// reachability check against the in-memory network.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dmg_icc.h"
#include "dmg_net.h"
#include "mid_fixture.h"
#include "netConfig.h"
#include "osal.h"

namespace {

// Resets the simulated reader before and after each test, so a card inserted by one test never
// stays in a slot for the next.
class DmgIccTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    simctl::icc::reset();
  }
  void TearDown() override {
    simctl::icc::reset();
    MidTest::TearDown();
  }
};

TEST_F(DmgIccTest, UserSlotCardExchange) {
  const simctl::icc::Bytes atr = {0x3B, 0x02, 0x14, 0x50};
  // Slot 0 gets a card with this ATR and a script of command/response hex pairs.
  simctl::icc::insert(0, atr,
                      simctl::icc::script({{"00A4040007A0000000031010", "6F0A8407A00000000310109000"},
                                           {"00B2010C00", "6A82"}}));
  uint8_t len = 0, out[64];
  // The 0xEE fill means the memcmp proves the first len bytes were copied from the ATR.
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(dmgICCInitSmartCard(0, &len, out), 0);
  // Slot 0 gives 0x80 here and slot 2 gives 0x82 in the next test: 0x80 plus the slot number for
  // both slots tested.
  EXPECT_EQ(g_bySamSlot, 0x80);
  ASSERT_EQ(len, atr.size());
  EXPECT_EQ(0, std::memcmp(out, atr.data(), atr.size()));
  EXPECT_EQ(dmgGetSmartCardStatus(), DMG_CARD_PRESENT);
  EXPECT_EQ(dmgICCWaitForSmartCardInsertion(1), 0);  // already in

  DmgApdu a{};
  const uint8_t select[4] = {0x00, 0xA4, 0x04, 0x00};
  std::memcpy(a.header, select, 4);
  const uint8_t aid[7] = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10};
  a.lc = 7;
  std::memcpy(a.data, aid, 7);
  a.le = 0;
  EXPECT_EQ(dmgICCSendCommand(&a), 0);
  EXPECT_EQ(a.sw1, 0x90);
  EXPECT_EQ(a.sw2, 0x00);
  // The scripted reply is 13 bytes. Its last two become sw1 and sw2 (90 00), and the other 11 fill
  // resp, starting with 0x6F.
  EXPECT_EQ(a.resp_len, 11u);
  EXPECT_EQ(a.resp[0], 0x6F);

  DmgApdu b{};
  const uint8_t read[4] = {0x00, 0xB2, 0x01, 0x0C};
  std::memcpy(b.header, read, 4);
  b.le = 0;
  dmgICCSendCommand(&b);
  EXPECT_EQ(b.resp_len, 0u);  // not 90 00: the record is not filled
  // sw1 stays 0 instead of taking 0x6A from the scripted 6A82.
  EXPECT_EQ(b.sw1, 0);

  // Once the card is removed, the status reads absent and the removal wait returns at once.
  simctl::icc::remove(0);
  EXPECT_EQ(dmgICCGetSmartCardStatus(), DMG_CARD_ABSENT);
  EXPECT_EQ(dmgICCWaitForSmartCardRemoval(), 0);
}

// Initialising slot 2 makes it the SAM slot: the status reports DMG_CARD_SAM_SLOT and both waits
// return 0 without any card.
TEST_F(DmgIccTest, SamSlotsHaveNoStatusOrWaits) {
  uint8_t len = 0, out[64];
  dmgICCInitSmartCard(2, &len, out);
  EXPECT_EQ(g_bySamSlot, 0x82);
  EXPECT_EQ(dmgGetSmartCardStatus(), DMG_CARD_SAM_SLOT);
  EXPECT_EQ(dmgICCWaitForSmartCardInsertion(0), 0);  // at once, no card needed
  EXPECT_EQ(dmgICCWaitForSmartCardRemoval(), 0);
  EXPECT_EQ(dmgIccOpen(), 0);
}

class DmgEthTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    simctl::net::reset();
    // Zeroing sGVar makes the medium and netIf fields start empty in every test.
    std::memset(&sGVar, 0, sizeof sGVar);
    sim::clock::set_virtual(true);
  }
  void TearDown() override {
    simctl::net::reset();
    MidTest::TearDown();
  }
};

TEST_F(DmgEthTest, ReachabilityOnlyOnLan) {
  sGVar.tranConn.link.head.byMedium = CONN_GPRS;
  // Off LAN the check gives -1. Only on CONN_LAN does it try the network.
  EXPECT_EQ(dmgCheckSigEthernet(), -1);
  sGVar.tranConn.link.head.byMedium = CONN_LAN;
  EXPECT_LT(dmgCheckSigEthernet(), 0);  // the resolver does not answer
  simctl::net::add_reachable("8.8.8.8");
  EXPECT_GE(dmgCheckSigEthernet(), 0);
}

TEST_F(DmgEthTest, DhcpAddressesGoIntoTheRecords) {
  if (CheckEthStatus(0) != 0) {
    // Without a running "eth0" on this machine the setting stops first.
    EXPECT_EQ(dmgNet_SaveTerminalEthernetConfig(), 0);
    EXPECT_EQ(sGVar.tranConn.link.netIf.szIp[0], '\0');
    return;
  }
  // Brings the simulated link up and gives it a DHCP lease. The save must copy the four addresses
  // into the transaction record.
  simctl::net::set_link_up(1, true);
  simctl::net::set_dhcp_lease(1, "192.168.1.50", "255.255.255.0", "192.168.1.1", "192.168.1.2");
  // The 'x' fill means each STREQ proves its text was written with a terminator, and byZero proves
  // it was cleared.
  std::memset(&sGVar.tranConn.link.netIf, 'x', sizeof sGVar.tranConn.link.netIf);
  ASSERT_EQ(dmgNet_SaveTerminalEthernetConfig(), 1);
  EXPECT_STREQ(sGVar.tranConn.link.netIf.szIp, "192.168.1.50");
  EXPECT_STREQ(sGVar.tranConn.link.netIf.szMask, "255.255.255.0");
  EXPECT_STREQ(sGVar.tranConn.link.netIf.szGateway, "192.168.1.1");
  EXPECT_STREQ(sGVar.tranConn.link.netIf.szDns, "192.168.1.2");
  EXPECT_EQ(sGVar.tranConn.link.netIf.byZero, 0);
  // The cash connection's netIf must end byte-for-byte equal to the transaction one.
  EXPECT_EQ(0, std::memcmp(&sGVar.cashConn.netIf, &sGVar.tranConn.link.netIf, sizeof(NetIfConfig)));
  std::string msgs;
  // Joins the UI message events; the save must have shown a please-wait message with mode 0.
  for (const auto& e : sim::events())
    if (e.kind == "uimsg") msgs += e.detail;
  EXPECT_NE(msgs.find("please-wait mode=0"), std::string::npos);
}

}  // namespace
