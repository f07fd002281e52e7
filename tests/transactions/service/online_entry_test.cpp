// Steps of a card transaction before the exchange, driven through the
// simulated keypad and PIN pad on the virtual clock: card data from track 2,
// the service choice gated by "CARDMENUE.DAT", amount and mobile pages, and
// the PIN block, deciphered here with libcrypto and taken apart by hand.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "cfg_records.h"
#include "dmg_ped.h"
#include "online_service.h"
#include "osal_ped.h"
#include "ui_env.h"

using namespace uitest;

namespace {

class OnlineEntry : public UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    activeTerminal();
    sGVar.terminal.byKeypadSound = 1;
    simctl::ped::reset();
    std::memset(&req_, 0, sizeof req_);
    mkdir("data", 0700);
  }
  void TearDown() override {
    simctl::ped::reset();
    UiEnv::TearDown();
  }
  TrnRequest req_;
};

MagCardData swipe(const char* track2) {
  MagCardData c{};
  std::snprintf(c.szTrack2, sizeof c.szTrack2, "%s", track2);
  return c;
}

bool shown(const std::string& utf8Text) {
  for (const auto& d : drawnTexts())
    if (d.text == utf8Text) return true;
  return false;
}

void writeSwitches(const std::string& bytes) {
  FILE* f = std::fopen("data/CARDMENUE.DAT", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST_F(OnlineEntry, CardDataFromTrackTwo) {
  MagCardData out{};
  ASSERT_EQ(onlineSrvGetMagCardData(swipe("6037991234567890=27011011234567890123"), &out), 1);
  EXPECT_STREQ(out.szPan, "6037991234567890");
  EXPECT_EQ(out.byPanLen, 16);
  EXPECT_STREQ(out.szExpiry, "2701");
  EXPECT_STREQ(out.szTrack2, "6037991234567890=27011011234567890123");

  // A 19-digit PAN; a track longer than 37 characters is kept to 37.
  ASSERT_EQ(onlineSrvGetMagCardData(swipe("6037991234567890123=2812101123456789012345"), &out), 1);
  EXPECT_STREQ(out.szPan, "6037991234567890123");
  EXPECT_EQ(out.byPanLen, 19);
  EXPECT_STREQ(out.szExpiry, "2812");
  EXPECT_STREQ(out.szTrack2, "6037991234567890123=28121011234567890");
}

TEST_F(OnlineEntry, UnusableTrackTwoIsACardError) {
  const char* tracks[] = {
      "60379912345678901=2701101",   // 17 digits
      "603799123456789=2701101",     // 15 digits
      "60379912345678901234=2701",   // 20 digits
      "6037991234567890",            // no separator
      "60379912345A7890=2701101",    // a letter
      "",
  };
  for (const char* t : tracks) {
    MagCardData out{};
    std::strcpy(out.szPan, "untouched");
    script({"enter"});
    EXPECT_EQ(onlineSrvGetMagCardData(swipe(t), &out), 0) << t;
    EXPECT_STREQ(out.szPan, "untouched") << t;
    resetScript();
  }
  EXPECT_TRUE(shown("خواندن کارت"));
}

TEST_F(OnlineEntry, ServiceChoiceByMenuCode) {
  struct Case {
    std::vector<const char*> keys;
    uint8_t type;
  } cases[] = {
      {{"1"}, TRN_PURCHASE},
      {{"2"}, TRN_BALANCE},
      {{"3"}, TRN_BILL_PAYMENT},
      {{"4", "enter"}, TRN_TOPUP},          // charge, then its first row: direct top-up
      {{"4", "2"}, TRN_CHARGE},            // its second row: voucher
  };
  for (const auto& c : cases) {
    for (const char* k : c.keys) script({k});
    req_.byType = 99;
    EXPECT_EQ(onlineSrvSelectService(&req_), 1) << c.keys[0];
    EXPECT_EQ(req_.byType, c.type) << c.keys[0];
    resetScript();
  }
  script({"cancel"});
  EXPECT_EQ(onlineSrvSelectService(&req_), 0);
}

TEST_F(OnlineEntry, SwitchFileTurnsServicesOff) {
  writeSwitches(std::string("\0\0\0\1\0", 5));
  scriptEach({"4", "enter", "enter"});  // direct top-up: refused with message 145
  EXPECT_EQ(onlineSrvSelectService(&req_), 0);
  EXPECT_TRUE(shown("ترمينال پشتيباني نمي شود"));
  resetScript();
  scriptEach({"4", "2", "enter"});
  EXPECT_EQ(onlineSrvSelectService(&req_), 0);  // voucher: the same byte
  resetScript();
  script({"1"});
  EXPECT_EQ(onlineSrvSelectService(&req_), 1);  // purchase stays on
  EXPECT_EQ(req_.byType, TRN_PURCHASE);

  writeSwitches(std::string("\1\1\1", 3));  // a short file: the rest stays on
  resetScript();
  scriptEach({"2", "enter"});
  EXPECT_EQ(onlineSrvSelectService(&req_), 0);
  resetScript();
  scriptEach({"4", "enter"});
  EXPECT_EQ(onlineSrvSelectService(&req_), 1);
  EXPECT_EQ(req_.byType, TRN_TOPUP);

  writeSwitches("");  // empty: nothing off
  resetScript();
  script({"3"});
  EXPECT_EQ(onlineSrvSelectService(&req_), 1);
  EXPECT_EQ(req_.byType, TRN_BILL_PAYMENT);
}

TEST_F(OnlineEntry, UnreadableSwitchFileEndsTheTransaction) {
  // A folder in the file's place: it has a size but cannot be read.
  ASSERT_EQ(mkdir("data/CARDMENUE.DAT", 0700), 0);
  script({"1"});
  EXPECT_EQ(onlineSrvSelectService(&req_), 0);
}

TEST_F(OnlineEntry, MobileNumberNeedsElevenDigits) {
  char number[12] = "";
  scriptEach({"1", "2", "1", "2", "3", "4", "5", "6", "7", "enter"});  // after the "09" shown
  EXPECT_EQ(onlineSrvGetMobileNumber(26, number), 1);
  EXPECT_STREQ(number, "09121234567");

  char other[12] = "unchanged";
  scriptEach({"1", "2", "enter", "enter"});  // ten digits or fewer: message 608
  EXPECT_EQ(onlineSrvGetMobileNumber(26, other), 0);
  EXPECT_STREQ(other, "unchanged");
  EXPECT_EQ(onlineSrvGetMobileNumber(26, other), 0);  // time-out
  scriptEach({"cancel"});
  EXPECT_EQ(onlineSrvGetMobileNumber(26, other), 0);
}

TEST_F(OnlineEntry, AmountPage) {
  char amount[15] = "";
  scriptEach({"1", "2", "f7", "enter"});
  EXPECT_EQ(onlineSrvGetTrnAmount(amount), 1);
  EXPECT_STREQ(amount, "12000");
  EXPECT_EQ(onlineSrvGetTrnAmount(amount), 0);  // time-out
}

const uint8_t kPinKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                             0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Two-key triple DES, one block, no padding.
std::string decipher(const uint8_t block[8]) {
  uint8_t out[16] = {0};
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_des_ede_ecb(), nullptr, kPinKey, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_DecryptUpdate(ctx, out, &n, block, 8);
  EVP_CIPHER_CTX_free(ctx);
  return hex(out, 8);
}

TEST_F(OnlineEntry, PinBlockFromThePadCarriesThePinTyped) {
  ASSERT_EQ(dmgPed_Inject3DesPlainKey(2, 1, kPinKey, nullptr), 0);  // PIN key, slot 3
  struct Case {
    const char* pan;
    const char* pin;
    const char* clear;  // 04 PIN FF.. XOR 0000 and the twelve digits before the check digit
  } cases[] = {
      // 041234FFFFFFFFFF ^ 0000799123456789 (digits 4 to 15 of 16)
      {"6037991234567890", "1234", "04124D6EDCBA9876"},
      // 049876FFFFFFFFFF ^ 0000123456789012 (digits 7 to 18 of 19)
      {"6037991234567890123", "9876", "049864CBA9876FED"},
  };
  for (const auto& c : cases) {
    TrnRequest r{};
    r.byType = TRN_PURCHASE;
    std::strcpy(r.szAmount, "120000");
    std::strcpy(r.card.szPan, c.pan);
    r.card.byPanLen = static_cast<uint8_t>(std::strlen(c.pan));
    simctl::ped::script_pin(c.pin);
    ASSERT_EQ(onlineSrvGetMagCardPin(&r), 1) << c.pan;
    EXPECT_EQ(decipher(r.abyPinBlock), c.clear) << c.pan;
    EXPECT_EQ(simctl::ped::last_interval(), 3000u);
  }
  EXPECT_TRUE(shown("120,000 ريال"));
}

TEST_F(OnlineEntry, PinCancelTimeOutAndBalanceFeeLine) {
  ASSERT_EQ(dmgPed_Inject3DesPlainKey(2, 1, kPinKey, nullptr), 0);
  req_.byType = TRN_BALANCE;
  std::strcpy(req_.card.szPan, "6037991234567890");
  simctl::ped::script_cancel();
  EXPECT_EQ(onlineSrvGetMagCardPin(&req_), 0);
  EXPECT_EQ(onlineSrvGetMagCardPin(&req_), 0);  // nothing typed: the pad times out
  EXPECT_EQ(hex(req_.abyPinBlock, 8), "0000000000000000");
  EXPECT_TRUE(shown("کارمزد موجودي 1440 ريال"));
}

TEST(OnlineOutcome, SuccessAndDoubt) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(onlineSrvIsSuccessTrn(static_cast<uint8_t>(code)), code == 0 ? 1 : 0);
    EXPECT_EQ(onlineSrvIsDoubtfulTrn(static_cast<uint8_t>(code)), code == 34 || code == 43 || code == 63 ? 1 : 0);
  }
}

}  // namespace
