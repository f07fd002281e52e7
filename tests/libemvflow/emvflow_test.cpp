// Card reads through libemvflow against virtual cards in the simulated
// chip slot, contactless field and stripe reader, with the kernel stand-in:
// every outcome class, completion with the host's answer, field 55 read by
// an independent parser, and the track and PIN block deciphered with keys
// derived from the published DUKPT test keys.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emvflow.h"
#include "emv_kernel.h"
#include "second_sim.h"
#include "sim/hex.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "tamrix.h"
#include "temp_root.h"
#include "xgui.h"

namespace emvflow {
const EmvAppFuncs& registered_app_funcs();
extern char track_info[380];  // the swiped tracks while a read runs
}

namespace {

using Bytes = std::vector<uint8_t>;
const std::string kCards = std::string(POSVANE_SOURCE_DIR) + "/tests/libemvflow/cards/";

// ---- independent oracles ----------------------------------------------------------

// BER-TLV of field 55: tag hex -> value. False when malformed.
bool parse_tlv(const uint8_t* p, size_t n, std::map<std::string, Bytes>* out) {
  size_t i = 0;
  while (i < n) {
    size_t t = i++;
    if ((p[t] & 0x1F) == 0x1F) {
      while (i < n && (p[i] & 0x80)) i++;
      i++;
    }
    if (i >= n) return false;
    size_t len = p[i++];
    if (len == 0x81) {
      if (i >= n) return false;
      len = p[i++];
    } else if (len > 0x80) {
      return false;
    }
    if (i + len > n) return false;
    (*out)[sim::hex::encode(Bytes(p + t, p + (i - 1 - (len > 127 ? 1 : 0))))] = Bytes(p + i, p + i + len);
    i += len;
  }
  return true;
}

// ANSI X9.24-1 DUKPT, TDES, written out with OpenSSL's DES (the published
// test vectors: BDK 0123456789ABCDEFFEDCBA9876543210, KSN FFFF9876543210E00000).
// Single DES as two-key triple DES with both halves equal.
void des_ecb(const uint8_t key8[8], const uint8_t in[8], uint8_t out[8], bool enc) {
  uint8_t k[16];
  std::memcpy(k, key8, 8);
  std::memcpy(k + 8, key8, 8);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_CipherInit_ex(ctx, EVP_des_ede_ecb(), nullptr, k, nullptr, enc ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out, &n, in, 8);
  EVP_CIPHER_CTX_free(ctx);
}

void tdes_ecb(const Bytes& key16, const uint8_t in[8], uint8_t out[8], bool enc) {
  uint8_t a[8], b[8];
  des_ecb(&key16[0], in, a, enc ? true : false);
  if (enc) {
    des_ecb(&key16[8], a, b, false);
    des_ecb(&key16[0], b, out, true);
  } else {
    des_ecb(&key16[0], in, a, false);
    des_ecb(&key16[8], a, b, true);
    des_ecb(&key16[0], b, out, false);
  }
}

Bytes nrkgp(const Bytes& key, const uint8_t r8[8]) {
  auto half = [](const Bytes& k, const uint8_t r[8]) {
    uint8_t x[8], y[8];
    for (int i = 0; i < 8; i++) x[i] = r[i] ^ k[8 + i];
    des_ecb(&k[0], x, y, true);
    for (int i = 0; i < 8; i++) y[i] ^= k[8 + i];
    return Bytes(y, y + 8);
  };
  Bytes right = half(key, r8);
  Bytes k2 = key;
  static const uint8_t c0[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};
  for (int i = 0; i < 16; i++) k2[i] ^= c0[i];
  Bytes left = half(k2, r8);
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Bytes dukpt_key(const Bytes& ksn10) {
  const Bytes bdk = sim::hex::decode("0123456789ABCDEFFEDCBA9876543210");
  Bytes base = ksn10;
  base[7] &= 0xE0;
  base[8] = base[9] = 0;
  uint8_t l[8], r[8];
  tdes_ecb(bdk, &base[0], l, true);
  Bytes bdk2 = bdk;
  static const uint8_t c0[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};
  for (int i = 0; i < 16; i++) bdk2[i] ^= c0[i];
  tdes_ecb(bdk2, &base[0], r, true);
  Bytes key(l, l + 8);
  key.insert(key.end(), r, r + 8);
  const uint32_t counter = static_cast<uint32_t>((ksn10[7] & 0x1F) << 16 | ksn10[8] << 8 | ksn10[9]);
  uint8_t reg[8];
  std::memcpy(reg, &base[2], 8);
  for (uint32_t bit = 0x100000; bit; bit >>= 1) {
    if (!(counter & bit)) continue;
    reg[5] |= static_cast<uint8_t>(bit >> 16);
    reg[6] |= static_cast<uint8_t>(bit >> 8);
    reg[7] |= static_cast<uint8_t>(bit);
    key = nrkgp(key, reg);
  }
  return key;
}

Bytes pin_variant(Bytes k) {
  k[7] ^= 0xFF;
  k[15] ^= 0xFF;
  return k;
}

Bytes data_variant(Bytes k) {
  k[5] ^= 0xFF;
  k[13] ^= 0xFF;
  Bytes out(16);
  tdes_ecb(k, &k[0], &out[0], true);
  tdes_ecb(k, &k[8], &out[8], true);
  return out;
}

TEST(DukptOracle, ReproducesThePublishedKeysOfTheFirstTransaction) {
  const Bytes key = dukpt_key(sim::hex::decode("FFFF9876543210E00001"));
  EXPECT_EQ(sim::hex::encode(key), "042666B49184CFA368DE9628D0397BC9");
  EXPECT_EQ(sim::hex::encode(pin_variant(key)), "042666B49184CF5C68DE9628D0397B36");
}

// ---- fixture -------------------------------------------------------------------------

constexpr int kGroup = 1;

class EmvFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.open("emvflow", false);
    ASSERT_FALSE(root_.empty());
    sim::clock::set_virtual(true, 1);
    second_sim::reset();
    sim::screen::clear_log();
    EMV_online_cardemv_free();
    ASSERT_EQ(EMV_iKernelInit(), 0);
    EmvTermParam t;
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.currency, "\x03\x64", 2);
    std::memcpy(t.countryCode, "\x03\x64", 2);
    std::memcpy(t.capability, "\xE0\xF8\xC8", 3);
    t.termType = 0x22;
    std::snprintf(t.merchantName, sizeof t.merchantName, "%s", "TEST SHOP");
    ASSERT_EQ(Emv_SetTerminalParam(&t), 0);
    add_aid("A0000000031010", 3, "00000000", nullptr);
    EMVAPI_SetAidFileName(2);
    add_aid("A0000000041010", 2, "00000000", "000000010000000001000000000000050000");
    EMVAPI_SetAidFileName(0);
    ASSERT_EQ(qd_dukpt_load_bdk(kGroup, sim::hex::decode("FFFF9876543210E00000").data(),
                                sim::hex::decode("0123456789ABCDEFFEDCBA9876543210").data()),
              0);
    std::memset(&in_, 0, sizeof in_);
    std::memset(&out_, 0, sizeof out_);
    std::snprintf(in_.title, sizeof in_.title, "%s", "SALE");
    std::snprintf(in_.amount, sizeof in_.amount, "%s", "000000002000");
    in_.read_flags = 7;
    in_.timeout = 30000;
    in_.pin_input = 1;
    in_.pin_timeout = 30000;
    in_.pin_key_type = 2;
    in_.pin_dukpt_gid = kGroup;
    in_.data_dukpt_gid = kGroup;
    in_.pin_key_index = -1;
    in_.ic_online_keep = 1;
    in_.iAidStoreSign = 1;  // the contact and contactless AID files by the way the card came
    std::snprintf(in_.card_prompt, sizeof in_.card_prompt, "%s", "Insert, tap or swipe");
  }
  void TearDown() override {
    EMV_online_cardemv_free();
    second_sim::reset();
    tmp_.close();
  }

  // floor: 4 bytes hex; cl: DF19, DF20, DF21 as 36 hex digits.
  void add_aid(const char* aid, int kid, const char* floor, const char* cl) {
    EmvAidParam a;
    std::memset(&a, 0, sizeof a);
    Bytes id = sim::hex::decode(aid);
    std::memcpy(a.aid, id.data(), id.size());
    a.aidLen = static_cast<uint8_t>(id.size());
    a.kernelId = static_cast<uint8_t>(kid);
    a.appVer[1] = 0x8C;
    Bytes f = sim::hex::decode(floor);
    std::memcpy(a.floorLimit, f.data(), 4);
    if (cl) {
      Bytes c = sim::hex::decode(cl);
      std::memcpy(a.clFloor, &c[0], 6);
      std::memcpy(a.clTranLimit, &c[6], 6);
      std::memcpy(a.clCvmLimit, &c[12], 6);
    }
    ASSERT_EQ(EMV_AddAid(&a), 0);
  }
  void insert(const char* card) {
    auto r = second_sim::virtual_card(kCards + card);
    ASSERT_TRUE(r) << card;
    second_sim::icc_insert(0, r, second_sim::virtual_card_atr(kCards + card));
  }
  void tap(const char* card) {
    auto r = second_sim::virtual_card(kCards + card);
    ASSERT_TRUE(r) << card;
    second_sim::rf_place_card(r);
  }
  // The PIN typed on the PIN page, well after the card page has ended.
  static void pin_later(const std::string& pin, uint64_t after = 5000) {
    std::vector<int> k(pin.begin(), pin.end());
    k.push_back(XGUI_KEY_ENTER);
    second_sim::keys_after(after, k);
  }
  std::map<std::string, Bytes> field55() {
    std::map<std::string, Bytes> tags;
    EXPECT_TRUE(parse_tlv(out_.ic_data, static_cast<size_t>(out_.ic_data_len), &tags));
    return tags;
  }
  std::string deciphered_pin() {
    const Bytes key = pin_variant(dukpt_key(Bytes(out_.pin_ksn, out_.pin_ksn + 10)));
    uint8_t block[8];
    tdes_ecb(key, out_.pin_block, block, false);
    // ISO 9564 format 0: undo the PAN field.
    std::string pan(out_.pan);
    std::string field = "0000" + pan.substr(pan.size() - 13, 12);
    Bytes pf = sim::hex::decode(field);
    for (int i = 0; i < 8; i++) block[i] ^= pf[static_cast<size_t>(i)];
    std::string hex = sim::hex::encode(Bytes(block, block + 8));
    return hex.substr(2, static_cast<size_t>(block[0] & 0x0F));
  }
  std::string deciphered_track2() {
    const Bytes key = data_variant(dukpt_key(Bytes(out_.track_ksn, out_.track_ksn + 10)));
    std::string hex;
    for (int i = 0; i < out_.track2_len; i += 8) {
      uint8_t b[8];
      tdes_ecb(key, out_.track2 + i, b, false);
      hex += sim::hex::encode(Bytes(b, b + 8));
    }
    return hex.substr(0, hex.find('F'));
  }

  testsupport::TempRoot tmp_;
  std::string root_;
  CardIn in_;
  CardOut out_;
};

// ---- swipe -----------------------------------------------------------------------------

TEST_F(EmvFlow, SwipeGoesOnlineWithEncipheredTrackAndPinBlock) {
  second_sim::mag_swipe("B4761739001010010^VISA/TEST^22122011143804400000", "4761739001010010=22122011143804400000", "",
                        200);
  pin_later("1234");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(out_.card_type, 1);
  EXPECT_STREQ(out_.pan, "4761739001010010");
  EXPECT_STREQ(out_.exp_data, "2212");
  EXPECT_STREQ(out_.service_code, "201");
  EXPECT_STREQ(out_.ch_name, "VISA/TEST");
  EXPECT_EQ(out_.pin_len, 4);
  EXPECT_EQ(deciphered_pin(), "1234");
  EXPECT_EQ(out_.track2_len, 24);  // 37 digits pack into 19 bytes, padded to 24
  EXPECT_EQ(deciphered_track2(), "4761739001010010D22122011143804400000");
  // The log never holds the card number or the PIN.
  std::string log = testsupport::shell("cat '" + root_ + "/log/osl.log'");
  EXPECT_EQ(log.find("4761739001010010"), std::string::npos);
  EXPECT_EQ(log.find("1234"), std::string::npos);
  // Nor does the library keep the clear tracks once the card data is out.
  EXPECT_EQ(std::string(emvflow::track_info, sizeof emvflow::track_info), std::string(380, '\0'));
}

TEST_F(EmvFlow, SwipeOutcomes) {
  struct Case {
    const char* what;
    int chipFirst;
    const char* track2;
    std::vector<int> pinKeys;
    int outcome;
  };
  const Case cases[] = {
      {"chip card swiped with chip first", 1, "4761739001010010=22122011143804400000", {}, EMV_OUT_CHIP_SWIPED},
      {"magstripe card with chip first", 1, "4761739001010010=22121011143804400000", {'1', '2', '3', '4', XGUI_KEY_ENTER}, 1},
      {"PIN page cancelled", 0, "4761739001010010=22121011143804400000", {XGUI_KEY_CANCEL}, EMV_OUT_CANCELLED},
      {"PIN page timed out", 0, "4761739001010010=22121011143804400000", {}, EMV_OUT_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&out_, 0, sizeof out_);
    in_.chip_first = c.chipFirst;
    second_sim::mag_swipe("", c.track2, "", 200);
    second_sim::keys_after(5000, c.pinKeys);
    EXPECT_EQ(emv_read_card(&in_, &out_), c.outcome);
  }
}

TEST_F(EmvFlow, CardPageCancelAndTimeOut) {
  second_sim::keys_after(100, {XGUI_KEY_CANCEL});
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_CANCELLED);
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_TIMEOUT);
  // With read flags 0 only keys end the page.
  in_.read_flags = 0;
  second_sim::mag_swipe("", "4761739001010010=22121011143804400000", "", 10);
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_TIMEOUT);
}

// ---- contact chip ----------------------------------------------------------------------

TEST_F(EmvFlow, ContactCardWithOnlinePinGoesOnlineAndCompletes) {
  insert("contact_online_pin.card");
  pin_later("4321");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(out_.card_type, 2);
  EXPECT_EQ(g_iReadCardMode, 2);
  EXPECT_STREQ(out_.pan, "4761739001010010");
  EXPECT_STREQ(out_.pan_sn, "001");
  EXPECT_STREQ(out_.exp_data, "2212");
  EXPECT_STREQ(out_.ch_name, "CARDHOLDER/VISA");
  EXPECT_EQ(out_.pin_len, 4);
  EXPECT_EQ(deciphered_pin(), "4321");
  EXPECT_EQ(deciphered_track2(), "4761739001010010D22122011143804400000");
  auto tags = field55();
  for (const char* t : {"82", "9F36", "9F27", "9F34", "9F10", "9F33", "9F35", "9F37", "9F02", "5F24", "5A", "5F34",
                        "9F1A", "57", "5F2A", "9F21", "9C", "9F26", "9A", "9F09", "9F41", "95", "9B", "9F06"})
    EXPECT_TRUE(tags.count(t)) << t;
  EXPECT_EQ(tags["9F27"], Bytes{0x80});
  EXPECT_EQ(sim::hex::encode(tags["9F02"]), "000000002000");
  EXPECT_EQ(sim::hex::encode(tags["9F34"]), "420300");
  EXPECT_EQ(sim::hex::encode(tags["9F41"]).size(), 8u);

  const uint8_t issuer[] = {0x91, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 0x30, 0x30};
  EXPECT_EQ(emv_online_resp_proc(0, "00", issuer, sizeof issuer), 0);
  EMV_online_cardemv_free();
  EXPECT_EQ(g_iReadCardMode, 0);
}

TEST_F(EmvFlow, HostDeclineAndNoAnswerDeclineTheCard) {
  for (const char* rc : {"51", "00"}) {
    insert("contact_online_pin.card");
    pin_later("4321");
    ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
    const int hostResult = std::string(rc) == "00" ? -1 : 0;  // "00" here with no answer from the host
    EXPECT_EQ(emv_online_resp_proc(hostResult, rc, nullptr, 0), -1) << rc;
    EMV_online_cardemv_free();
  }
}

TEST_F(EmvFlow, OnlineTransactionNotKeptIsEndedAtOnce) {
  in_.ic_online_keep = 0;
  insert("contact_online_pin.card");
  pin_later("4321");
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(g_iReadCardMode, 0);
  EXPECT_EQ(emv_online_resp_proc(0, "00", nullptr, 0), 0);
}

TEST_F(EmvFlow, PackedCompletionAndNullResponseCode) {
  insert("contact_online_pin.card");
  pin_later("4321");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  uint8_t tlv[256];
  int len = 0;
  EXPECT_EQ(emv_onlineresp_proc_pack(0, "00", "910A01020304050607083030", "9F279F26", tlv, &len), 0);
  std::map<std::string, Bytes> tags;
  ASSERT_TRUE(parse_tlv(tlv, static_cast<size_t>(len), &tags));
  EXPECT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags["9F27"], Bytes{0x40});
  EXPECT_EQ(g_iReadCardMode, 0);

  insert("contact_online_pin.card");
  pin_later("4321");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(emv_onlineresp_proc_pack(0, nullptr, nullptr, nullptr, tlv, &len), -2);
  EXPECT_EQ(g_iReadCardMode, 0);
}

TEST_F(EmvFlow, TagListGivesExactlyThoseTags) {
  std::snprintf(in_.tag_list, sizeof in_.tag_list, "%s", "9F269F27");
  insert("contact_online_pin.card");
  pin_later("4321");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  auto tags = field55();
  EXPECT_EQ(tags.size(), 2u);
  EXPECT_TRUE(tags.count("9F26") && tags.count("9F27"));
}

TEST_F(EmvFlow, OfflinePinThenOfflineApproval) {
  // A floor limit above the amount: the terminal asks for an offline approval.
  add_aid("A0000000031010", 3, "000186A0", nullptr);
  insert("contact_offline_pin.card");
  // A wrong PIN first, then the right one after the tries-left message.
  pin_later("9999", 5000);
  pin_later("1234", 30000);
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_APPROVED);
  EXPECT_EQ(out_.pin_len, 0);  // verified by the card, none for the host
  auto tags = field55();
  EXPECT_EQ(sim::hex::encode(tags["9F34"]), "010002");
  EXPECT_EQ(tags["9F27"], Bytes{0x40});
  bool shownTries = false;
  for (const auto& e : sim::screen::draw_log()) shownTries |= e.find("REMAINING 2 ATTEMPT") != std::string::npos;
  EXPECT_TRUE(shownTries);
  EXPECT_EQ(g_iReadCardMode, 0);
}

TEST_F(EmvFlow, ContactFailures) {
  struct Case {
    const char* card;
    int outcome;
  };
  const Case cases[] = {{"blocked.card", EMV_OUT_KERNEL_291}, {"garbage.card", EMV_OUT_KERNEL_306}};
  for (const auto& c : cases) {
    insert(c.card);
    EXPECT_EQ(emv_read_card(&in_, &out_), c.outcome) << c.card;
    EXPECT_EQ(g_iReadCardMode, 0);
  }
  // A card that does not power up.
  second_sim::icc_set_present(0, true);
  second_sim::icc_insert(0, nullptr);
  second_sim::icc_set_present(0, true);
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_START_FAILED);
}

TEST_F(EmvFlow, RunningSequenceCounterGrowsByOnePerRead) {
  std::vector<int> seen;
  for (int i = 0; i < 3; i++) {
    insert("contact_online_pin.card");
    pin_later("4321");
    ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
    seen.push_back(GetTransSerialNum());
    EMV_online_cardemv_free();
  }
  EXPECT_EQ(seen[1], seen[0] + 1);
  EXPECT_EQ(seen[2], seen[1] + 1);
  in_.trans_serial_9f41 = 77;
  insert("contact_online_pin.card");
  pin_later("4321");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(GetTransSerialNum(), 77);
  EXPECT_EQ(sim::hex::encode(field55()["9F41"]), "00000077");
}

// ---- contactless ---------------------------------------------------------------------------

TEST_F(EmvFlow, TapUnderTheFloorLimitApprovesOffline) {
  tap("cless.card");
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_APPROVED);
  EXPECT_EQ(out_.card_type, 3);
  EXPECT_EQ(out_.tran_mode, EMV_MODE_PP_MCHIP);
  EXPECT_EQ(out_.pin_len, 0);
  EXPECT_STREQ(out_.pan, "5413330089010434");
  auto tags = field55();
  EXPECT_EQ(tags["9F27"], Bytes{0x40});
  EXPECT_TRUE(tags.count("9F26") && tags.count("5A") && tags.count("9F1A"));
}

TEST_F(EmvFlow, TapOverTheCvmLimitAsksForTheOnlinePin) {
  std::snprintf(in_.amount, sizeof in_.amount, "%s", "000000060000");
  tap("cless.card");
  pin_later("2580");
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(emv_iGetCvmFlag(), 2);
  EXPECT_EQ(out_.pin_len, 4);
  EXPECT_EQ(deciphered_pin(), "2580");
  EXPECT_EQ(g_iReadCardMode, 3);
}

TEST_F(EmvFlow, ContactlessFailures) {
  struct Case {
    const char* what;
    const char* card;
    const char* amount;
    int outcome;
  };
  const Case cases[] = {
      {"over the transaction limit", "cless.card", "000002000000", EMV_OUT_RF_CLASS},
      {"garbage answers", "garbage.card", "000000002000", EMV_OUT_RF_ERROR},
      {"no application in common", "contact_online_pin.card", "000000002000", EMV_OUT_KERNEL_291},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::snprintf(in_.amount, sizeof in_.amount, "%s", c.amount);
    tap(c.card);
    EXPECT_EQ(emv_read_card(&in_, &out_), c.outcome);
    EXPECT_EQ(g_iReadCardMode, 0);
  }
}

// ---- hooks and settings -----------------------------------------------------------------------

TEST_F(EmvFlow, CallbackTablesByKindAndSibsMode) {
  emvapi_setQDkernel_mode(1);
  tap("cless.card");
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_APPROVED);
  const EmvAppFuncs& rf = emvflow::registered_app_funcs();
  EXPECT_TRUE(rf.RfGetCard && rf.DelMorkadata && rf.InputOnlinePin);
  EXPECT_FALSE(rf.SelAccountType || rf.DispMsg || rf.IssVoiceRef || rf.SelectLan || rf.DispOffPin);
  EXPECT_FALSE(rf.SibsAfterSelectApp || rf.SibsWarn || rf.SibsSelect || rf.SibsCashback);

  insert("contact_online_pin.card");
  pin_later("4321");
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  const EmvAppFuncs& ct = emvflow::registered_app_funcs();
  EXPECT_TRUE(ct.SelAccountType && ct.DispOffPin && ct.SibsAfterSelectApp && ct.SibsCashback);
  EXPECT_FALSE(ct.RfGetCard || ct.DelMorkadata);
  emvapi_setQDkernel_mode(0);
}

TEST_F(EmvFlow, CurrencyTextAndDcc) {
  EXPECT_STREQ(get_CurCode(), " ");  // 0364 is not in the table
  const uint8_t usd[2] = {0x08, 0x40};
  ASSERT_EQ(set_dcc_currency(usd), 0);
  EXPECT_STREQ(get_CurCode(), "$");
  ASSERT_EQ(set_default_currency(), 0);
  EXPECT_STREQ(get_CurCode(), " ");
  const uint8_t none[2] = {0, 0};
  EXPECT_EQ(set_dcc_currency(none), 0);
  EXPECT_EQ(set_default_currency(), 0);
  EXPECT_STREQ(get_CurCode(), " ");
}

TEST_F(EmvFlow, TrackParsers) {
  char tr[380] = {0};
  std::snprintf(tr, 100, "%s", "B4761739001010010^CARD/HOLDER^2212201");
  std::snprintf(tr + 100, 140, "%s", "4761739001010010=22122011143804400000");
  char pan[32], exp[8], code[8], name[32], org[4];
  EXPECT_EQ(emv_track_get_pan(tr, pan), 0);
  EXPECT_STREQ(pan, "4761739001010010");
  EXPECT_EQ(emv_track_get_expdate(tr, exp), 0);
  EXPECT_STREQ(exp, "2212");
  EXPECT_EQ(emv_track_get_service_code24(tr, code), 0);
  EXPECT_STREQ(code, "201");
  EXPECT_EQ(emv_track_get_chname(tr, name), 0);
  EXPECT_STREQ(name, "CARD/HOLDER");
  EXPECT_EQ(emv_track_is_valid(tr), 1);
  EXPECT_EQ(emv_track_is_icc(tr), 1);
  std::snprintf(tr + 100, 140, "%s", "47617390A1010010=22122011143804400000");
  EXPECT_EQ(emv_track_is_valid(tr), 0);
  EXPECT_EQ(card_emv_get_org_sheet(org), -1);
  EXPECT_STREQ(org, "   ");
}

TEST_F(EmvFlow, MultiTapLettersAndBypass) {
  char out[16] = {0};
  second_sim::keys_after(0, {'2', '2', '2', '2', '2', XGUI_KEY_ENTER});
  EXPECT_EQ(inputNumberString_page_en("T", "Code", out, 1, 8, 10000, 0, 0, 1), 0);
  EXPECT_STREQ(out, "2");  // 2, A, B, C, then 2 again
  second_sim::keys_after(0, {'2', '2', '2', '2', XGUI_KEY_ENTER});
  EXPECT_EQ(inputNumberString_page_en("T", "Code", out, 1, 8, 10000, 0, 0, 1), 0);
  EXPECT_STREQ(out, "C");
  second_sim::keys_after(0, {XGUI_KEY_ENTER});
  EXPECT_EQ(inputNumberString_page_en("T", "PIN", out, 4, 12, 10000, 1, 1, 0), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(EmvFlow, VersionTexts) {
  char v[18] = {0};
  Emvapi_Version(v);
  EXPECT_STREQ(v, "EMVAPI20240614ZQW");
  EXPECT_NE(std::string(EMV_GetVersion()).find("EMVAPI20240614ZQW"), std::string::npos);
}

}  // namespace
