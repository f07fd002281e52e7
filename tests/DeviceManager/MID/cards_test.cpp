// Contact and contactless cards against scripted cards in the simulated
// slots and field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ICcard.h"
#include "mid_fixture.h"
#include "osal.h"
#include "picc.h"

namespace {

using simctl::icc::Bytes;

class CardsTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    // Drops cards, scripts and field cards left by an earlier test, so empty-slot expectations
    // hold.
    simctl::icc::reset();
    // Starts the flag at 1 so that IccAutoResp(0, 0) writing 0 into it can be seen.
    iAutorespFlag = 1;
  }
  // Builds a command from the first bytes of head (class, instruction and two parameters for a
  // 4-byte head), sets Lc from the data size and copies the data into DataIn; the caller keeps the
  // data within DataIn.
  static IccApduSend apdu(std::initializer_list<uint8_t> head, const Bytes& data, uint16_t le) {
    IccApduSend s{};
    std::copy(head.begin(), head.end(), s.Command);
    s.Lc = static_cast<uint16_t>(data.size());
    std::copy(data.begin(), data.end(), s.DataIn);
    s.Le = le;
    return s;
  }
  // The answer-to-reset every simulated card in these tests returns; IccInit hands it back after a
  // length byte, so a successful power-up gives atr[0] == 12.
  const Bytes atr_ = {0x3B, 0x68, 0x00, 0x00, 0x80, 0x66, 0xB0, 0x07, 0x01, 0x01, 0x07, 0x90};
};

TEST_F(CardsTest, SlotBytesAndOptions) {
  uint8_t atr[64];
  // Each of these slot numbers gives 4 from init, detect and close alike, with no card inserted.
  for (uint8_t slot : {1, 6, 7, 9, 14, 15}) {
    EXPECT_EQ(IccInit(slot, atr), 4) << int(slot);
    EXPECT_EQ(IccDetect(slot), 4) << int(slot);
    EXPECT_EQ(IccClose(slot), 4) << int(slot);
  }
  EXPECT_EQ(mid::icc_option_byte(0x45), 0x10);  // channel 5, bit 6 -> option 0x10
  EXPECT_EQ(mid::icc_option_byte(0x80 | 0x38), 0x27);
  // A null ATR buffer is refused with 5 before any card is looked for.
  EXPECT_EQ(IccInit(0, nullptr), 5);
  // Only 0 is taken as an auto-response value here: 2 is refused with 8, while 0 succeeds and is
  // stored in iAutorespFlag.
  EXPECT_EQ(IccAutoResp(0, 2), 8);
  EXPECT_EQ(IccAutoResp(0, 0), 0);
  EXPECT_EQ(iAutorespFlag, 0);
}

TEST_F(CardsTest, PowerUpExchangeAndDetect) {
  uint8_t atr[64] = {0};
  // IccDetect needs no earlier IccInit; on an empty slot it gives 255 and writes no log line,
  // which the empty logs() shows.
  EXPECT_EQ(IccDetect(0), 255);  // opens the slot itself, finds nothing, logs nothing
  EXPECT_EQ(logs(), "");
  EXPECT_EQ(IccInit(0, atr), 2);  // no card on channel 0
  // The missing-card result depends on the channel: 2 on channel 0, 51 on channel 2.
  EXPECT_EQ(IccInit(2, atr), 51);  // the same on another channel
  // The script answers one exact command with 13 bytes; IccIsoCommand splits off the last two as
  // SWA/SWB, leaving LenOut 11.
  simctl::icc::insert(0, atr_,
                      simctl::icc::script({{"00A404000E315041592E5359532E444446303100", "6F0A8407A00000099910109000"}}));
  EXPECT_EQ(IccDetect(0), 0);
  ASSERT_EQ(IccInit(0, atr), 0);
  EXPECT_EQ(atr[0], atr_.size());
  EXPECT_EQ(std::memcmp(atr + 1, atr_.data(), atr_.size()), 0);
  const std::string pse = "1PAY.SYS.DDF01";
  // With 14 data bytes Lc is sent as 0E, and Le 256 as the single trailing 00, so the encoded
  // command matches the scripted hex exactly.
  IccApduSend s = apdu({0x00, 0xA4, 0x04, 0x00}, Bytes(pse.begin(), pse.end()), 256);
  IccApduResp r{};
  ASSERT_EQ(IccIsoCommand(0, &s, &r), 0);
  EXPECT_EQ(r.LenOut, 11);
  EXPECT_EQ(r.DataOut[0], 0x6F);
  EXPECT_EQ(r.SWA, 0x90);
  EXPECT_EQ(r.SWB, 0x00);
}

TEST_F(CardsTest, OpenRetriesAndResend) {
  uint8_t atr[64];
  simctl::icc::insert(3, atr_, [](const Bytes&) { return Bytes{0x90, 0x00}; });
  // The fault hits the next two opens; IccInit retries, so the third open succeeds and 0 comes
  // back.
  sim::fault::set("OsIccOpen", -2000, 2);  // two failures, the third opening works
  EXPECT_EQ(IccInit(3, atr), 0);
  sim::fault::set("OsIccOpen", -2000, 3);
  // Three failures use up the retries and give 7, which shows opening is tried at most three
  // times.
  EXPECT_EQ(IccInit(3, atr), 7);
  // A busy result ends the retry loop at once with 4, even though only one failure is queued.
  sim::fault::set("OsIccOpen", -1004, 1);  // busy stops at once
  EXPECT_EQ(IccInit(3, atr), 4);
  sim::fault::clear();
  ASSERT_EQ(IccInit(3, atr), 0);

  IccApduSend s = apdu({0x00, 0xB2, 0x01, 0x0C}, {}, 0);
  IccApduResp r{};
  // After one mute result the card is powered up again and the command resent, so the caller still
  // sees 0; two in a row give 7.
  sim::fault::set("OsIccExchange", -2801, 1);  // muted once: powered up again and resent
  EXPECT_EQ(IccIsoCommand(3, &s, &r), 0);
  sim::fault::set("OsIccExchange", -2801, 2);
  EXPECT_EQ(IccIsoCommand(3, &s, &r), 7);
  sim::fault::clear();

  // Lc 512 is the largest length accepted; 513 is refused with 5, and a null command with 8.
  s.Lc = 512;
  EXPECT_EQ(IccIsoCommand(3, &s, &r), 0);
  s.Lc = 513;
  EXPECT_EQ(IccIsoCommand(3, &s, &r), 5);
  EXPECT_EQ(IccIsoCommand(3, nullptr, &r), 8);
}

TEST_F(CardsTest, OfflinePinNeverLogged) {
  uint8_t atr[64];
  simctl::icc::insert(0, atr_, [](const Bytes&) { return Bytes{0x90, 0x00}; });
  ASSERT_EQ(IccInit(0, atr), 0);
  // A VERIFY whose data holds the PIN digits; the log may show the four header bytes but never the
  // data, either packed or spaced.
  IccApduSend verify = apdu({0x00, 0x20, 0x00, 0x80}, {0x24, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0);
  IccApduResp r{};
  EXPECT_EQ(IccIsoCommand(0, &verify, &r), 0);
  sim::fault::set("OsIccExchange", -2812, 1);
  // The failed exchange is logged, so this is where the data could leak; -2812 maps to 61 as in
  // ContactResultTable.
  EXPECT_EQ(IccIsoCommand(0, &verify, &r), 61);
  std::string log = logs();
  EXPECT_NE(log.find("00 20 00 80"), std::string::npos) << log;
  EXPECT_EQ(log.find("241234"), std::string::npos);
  EXPECT_EQ(log.find("24 12 34"), std::string::npos);
}

TEST_F(CardsTest, ContactResultTable) {
  // Platform codes that are not listed pass through unchanged, as -2801 and -9 show.
  const int pairs[][2] = {{0, 0},      {-2800, 32}, {-2802, 1},  {-2803, 51}, {-2804, 50}, {-2810, 49},
                          {-2811, 52}, {-2812, 61}, {-2813, 53}, {-2814, 55}, {-2815, 56}, {-2816, 59},
                          {-2817, 62}, {-2818, 54}, {-2819, 57}, {-2820, 60}, {-2821, 6},  {-2841, 66},
                          {-2842, 29}, {-2851, 17}, {-2852, 18}, {-2855, 24}, {-2856, 26}, {-2857, 25},
                          {-2801, -2801}, {-9, -9}};
  for (const auto& p : pairs) EXPECT_EQ(getICCErrorNO(p[0]), p[1]) << p[0];
}

TEST_F(CardsTest, ContactlessResultTable) {
  // Several platform codes share one result here, such as -2901, -2902 and -2905 all giving 6.
  const int pairs[][2] = {{0, 0},      {-2951, 1},  {-2953, 2},  {-2903, 3},  {-2904, 4},  {-2901, 6},
                          {-2902, 6},  {-2905, 6},  {-2955, 19}, {-2956, 19}, {-2957, 19}, {-2958, 19},
                          {-2910, 22}, {-2906, 23}, {-2907, 23}, {-2909, 23}, {-2913, 23}, {-2908, 24},
                          {-2954, 27}, {-2952, 255}, {-2911, 161}, {-2912, 160}, {-2914, 158}};
  for (const auto& p : pairs) EXPECT_EQ(convert_return_code(p[0]), p[1]) << p[0];
}

TEST_F(CardsTest, DetectIsoAndMifareCards) {
  ASSERT_EQ(PiccOpen(), 0);
  uint8_t type = 0, serial[PICC_SERIAL_SIZE] = {0}, cid = 9, other[PICC_OTHER_SIZE] = {0};
  // An empty field gives 2, and other[] receives a length of 2, then -2953 / 256 (truncated toward
  // zero to -11, stored as 0xF5), then the low byte 0x77.
  EXPECT_EQ(PiccDetect(0, &type, serial, &cid, other), 2);  // empty field
  EXPECT_EQ(other[0], 2);
  EXPECT_EQ(other[1], static_cast<uint8_t>(-2953 / 256));
  EXPECT_EQ(other[2], static_cast<uint8_t>(-2953 & 0xFF));
  // An unknown detect mode is refused with 1.
  EXPECT_EQ(PiccDetect('x', &type, serial, &cid, other), 1);

  simctl::icc::FieldCard iso;
  iso.atq = {0x04, 0x00};
  iso.uid = {0x11, 0x22, 0x33, 0x44};
  iso.sak = {0x20};
  iso.ats = {0x05, 0x78, 0x80, 0x70, 0x02};
  iso.responder = simctl::icc::script({{"", "6F009000"}});
  simctl::icc::tap(iso);
  // A type A card in the field does not answer a type B request, giving 3.
  EXPECT_EQ(PiccDetect('B', &type, serial, &cid, other), 3);  // type A card, type B asked
  ASSERT_EQ(PiccDetect('A', &type, serial, &cid, other), 0);
  EXPECT_EQ(type, 'A');
  EXPECT_EQ(cid, 0);
  // serial holds a length byte and then the UID; other holds length 8, then ATQ (2 bytes), SAK (1)
  // and ATS (5).
  EXPECT_EQ(Bytes(serial, serial + 5), (Bytes{4, 0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(Bytes(other, other + 9), (Bytes{8, 0x04, 0x00, 0x20, 0x05, 0x78, 0x80, 0x70, 0x02}));
  IccApduSend s{};
  s.Command[1] = 0xA4;
  IccApduResp r{};
  // The responder's reply 6F009000 loses its two status bytes, so LenOut is 2.
  EXPECT_EQ(PiccIsoCommand(0, &s, &r), 0);
  EXPECT_EQ(r.LenOut, 2);
  // cid 15 is refused with 1.
  EXPECT_EQ(PiccIsoCommand(15, &s, &r), 1);

  simctl::icc::FieldCard mifare;
  mifare.atq = {0x04, 0x00};
  mifare.uid = {0xDE, 0xAD, 0xBE, 0xEF};
  mifare.sak = {0x08};
  simctl::icc::tap(mifare);
  std::memset(other, 0xAA, sizeof other);
  // SAK 0x08 makes the card answer the Mifare mode; the 0xAA fill shows other[] is left as it was,
  // and mode 'A' now gives 3 for the same card.
  ASSERT_EQ(PiccDetect('M', &type, serial, &cid, other), 0);
  EXPECT_EQ(type, 'M');
  EXPECT_EQ(other[0], 0xAA);  // not copied out for a Mifare card
  EXPECT_EQ(PiccDetect('A', &type, serial, &cid, other), 3);

  const uint8_t key[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  // The key type is accepted in lower case and 'C' is refused; the UID is passed without its
  // length byte.
  EXPECT_EQ(M1Authority('a', 4, key, serial + 1), 0);
  EXPECT_EQ(M1Authority('C', 4, key, serial + 1), 1);
  uint8_t block[16] = {1, 2, 3}, back[16] = {0};
  // Block 0 cannot be written (4), while block 4 round-trips through write and read.
  EXPECT_EQ(M1WriteBlock(0, block), 4);
  EXPECT_EQ(M1WriteBlock(4, block), 0);
  EXPECT_EQ(M1ReadBlock(4, back), 0);
  EXPECT_EQ(std::memcmp(block, back, 16), 0);
  EXPECT_EQ(M1Operate('*', 4, back, 5), 1);
  sim::fault::set("OsMifareAuthority", -2908, 1);
  // The authority fault maps to 24 as in ContactlessResultTable, and the key appears in the log
  // neither as hex nor as raw bytes.
  EXPECT_EQ(M1Authority('B', 4, key, serial + 1), 24);
  EXPECT_EQ(logs().find("A1B2"), std::string::npos);
  EXPECT_EQ(logs().find("\xA1\xB2"), std::string::npos);
}

TEST_F(CardsTest, SetupFelicaAndExchange) {
  PiccPara p{};
  // A nonzero flag byte marks the value after it for writing; 24-25 are big-endian, so 0x23 0x01
  // becomes Field[1] == 0x123.
  p.raw[23] = 1;  // 16-bit value at 24-25
  p.raw[24] = 0x23;
  p.raw[25] = 0x01;
  p.raw[44] = 1;
  p.raw[45] = 7;
  // With its flag at 0, byte 47 (9) is not written and Field[14] stays 0, while the flagged 7 at
  // 45 lands in Field[15].
  p.raw[46] = 0;  // not flagged: stays
  p.raw[47] = 9;
  ASSERT_EQ(PiccSetup('w', &p), 0);
  ST_PICC_PARAM pp = simctl::icc::picc_param();
  EXPECT_EQ(pp.Field[1], 0x123);
  EXPECT_EQ(pp.Field[15], 7);
  EXPECT_EQ(pp.Field[14], 0);
  PiccPara back{};
  ASSERT_EQ(PiccSetup('R', &back), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back.raw), 15), "1.01A2006.08.25");
  EXPECT_EQ(back.raw[24], 0x23);
  EXPECT_EQ(back.raw[25], 0x01);
  // On read the flag bytes come back set as the code fills them, here 1 at 30 and 0 at 31.
  EXPECT_EQ(back.raw[30], 1);
  EXPECT_EQ(back.raw[31], 0);
  EXPECT_EQ(PiccSetup('x', &back), 1);
  EXPECT_EQ(PiccSetup('R', nullptr), 1);

  // Rate 0 and polarity argument 0 are recorded as "rate=0 polarity=1"; a value of 2 for either
  // argument is refused.
  EXPECT_EQ(PiccInitFelica(0, 0), 0);
  ASSERT_FALSE(sim::events().empty());
  EXPECT_EQ(sim::events().back().detail, "rate=0 polarity=1");
  EXPECT_EQ(PiccInitFelica(2, 0), 1);
  EXPECT_EQ(PiccInitFelica(0, 2), 1);
  // An unknown remove mode or cid 15 gives 1; mode 'h' with cid 0 succeeds.
  EXPECT_EQ(PiccRemove('x', 0), 1);
  EXPECT_EQ(PiccRemove('r', 15), 1);
  EXPECT_EQ(PiccRemove('h', 0), 0);
  uint32_t n = 0;
  uint8_t out[16];
  // A zero-length exchange is refused with 1.
  EXPECT_EQ(PiccCmdExchange(0, out, &n, out), 1);
}

}  // namespace
