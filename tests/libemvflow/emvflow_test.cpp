// Card reads through libemvflow against virtual cards in the simulated
// chip slot, contactless field and stripe reader, with the kernel stand-in:
// every outcome class, completion with the host's answer, field 55 read by
// an independent parser, and the track and PIN block deciphered with keys
// derived from the published DUKPT test keys.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../libemvflow/src/emvflow_internal.h"
#include "dukpt_oracle.h"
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
// Library internals declared so the tests can reach them: the callback tables last registered, the
// hook reset TearDown runs, and the swipe buffer the first swipe test checks is cleared after a
// read.
const EmvAppFuncs& registered_app_funcs();
const EmvCommFuncs& registered_comm_funcs();
void reset_hooks();
extern char track_info[380];  // the swiped tracks while a read runs
}

namespace {

using Bytes = std::vector<uint8_t>;
// Card files in the source tree; insert() and tap() append a file name to this folder.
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
    // A tag with no length byte after it is malformed.
    if (i >= n) return false;
    size_t len = p[i++];
    if (len == 0x81) {
      if (i >= n) return false;
      len = p[i++];
    } else if (len > 0x80) {
      return false;
    }
    // The value must lie wholly within the n bytes.
    if (i + len > n) return false;
    (*out)[sim::hex::encode(Bytes(p + t, p + (i - 1 - (len > 127 ? 1 : 0))))] = Bytes(p + i, p + i + len);
    i += len;
  }
  return true;
}

using dukpt_oracle::tdes_ecb;

// The transaction key of a KSN under the published test BDK
// 0123456789ABCDEFFEDCBA9876543210 (KSN FFFF9876543210E00000).
Bytes dukpt_key(const Bytes& ksn10) {
  const Bytes bdk = sim::hex::decode("0123456789ABCDEFFEDCBA9876543210");
  return dukpt_oracle::txn_key(dukpt_oracle::ipek(bdk, ksn10), ksn10);
}

// Flips every bit of the last byte of each 8-byte half; in the oracle test, byte 7 A3 becomes 5C
// and byte 15 C9 becomes 36.
Bytes pin_variant(Bytes k) {
  k[7] ^= 0xFF;
  k[15] ^= 0xFF;
  return k;
}

// Flips bytes 5 and 13, then enciphers each half of that varied key under the varied key itself;
// the result deciphers the track data.
Bytes data_variant(Bytes k) {
  k[5] ^= 0xFF;
  k[13] ^= 0xFF;
  Bytes out(16);
  tdes_ecb(k, &k[0], &out[0], true);
  tdes_ecb(k, &k[8], &out[8], true);
  return out;
}

// The oracle is checked against fixed expected keys before any other test relies on it.
TEST(DukptOracle, ReproducesThePublishedKeysOfTheFirstTransaction) {
  const Bytes key = dukpt_key(sim::hex::decode("FFFF9876543210E00001"));
  EXPECT_EQ(sim::hex::encode(key), "042666B49184CFA368DE9628D0397BC9");
  EXPECT_EQ(sim::hex::encode(pin_variant(key)), "042666B49184CF5C68DE9628D0397B36");
}

// `size` bytes that end where a page the process may not touch begins: a
// read or write one byte past them faults.
class GuardedBytes {
 public:
  // Maps two pages and makes the second inaccessible; data() points `size` bytes before the guard
  // page, so data()[size] faults. With 4096-byte pages and size 380, data() is offset 3716 of the
  // mapping. ok() is false when mapping or protection failed or when `size` exceeds a page, since
  // data() would then point before the mapping.
  explicit GuardedBytes(size_t size) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))), size_(size) {
    void* m = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
    // When the guard cannot be set the mapping is given back and the object reports not ok.
    if (base_ && mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      munmap(base_, 2 * page_);
      base_ = nullptr;
    }
  }
  ~GuardedBytes() {
    if (base_) munmap(base_, 2 * page_);
  }
  // Copying is deleted so no two objects unmap the same mapping.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  bool ok() const { return base_ != nullptr && size_ <= page_; }
  uint8_t* data() { return base_ + page_ - size_; }

 private:
  size_t page_, size_;
  uint8_t* base_;
};

// ---- fixture -------------------------------------------------------------------------

constexpr int kGroup = 1;

// SetUp prepares a fresh root and the simulator, frees any kept online transaction, starts the
// kernel and loads the terminal parameters, two AIDs and the DUKPT base key, then fills in_ with a
// sale of the amount 000000002000 whose PIN and data go under DUKPT group kGroup. TearDown frees
// the transaction again, resets the library's hooks and the simulator, and closes the root.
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
    // The 36 digits split into three 6-byte amounts: floor 000000010000, transaction limit
    // 000001000000 and CVM limit 000000050000. The contactless tests follow from them:
    // 000000002000 is under the floor, 000000060000 over the CVM limit, 000002000000 over the
    // transaction limit.
    add_aid("A0000000041010", 2, "00000000", "000000010000000001000000000000050000");
    // Selecting file 0 again makes later add_aid calls in tests go there rather than to file 2.
    EMVAPI_SetAidFileName(0);
    // The same base key dukpt_key() uses, so the test can derive the key for whatever KSN the
    // library reports in out_.
    ASSERT_EQ(qd_dukpt_load_bdk(kGroup, sim::hex::decode("FFFF9876543210E00000").data(),
                                sim::hex::decode("0123456789ABCDEFFEDCBA9876543210").data()),
              0);
    // in_ and out_ start all zero, so any field not set below is 0 in every test.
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
    // Keeps the chip transaction open after an online outcome so emv_online_resp_proc can complete
    // it; with 0 the read mode is back at 0 right after the read.
    in_.ic_online_keep = 1;
    in_.iAidStoreSign = 1;  // the contact and contactless AID files by the way the card came
    std::snprintf(in_.card_prompt, sizeof in_.card_prompt, "%s", "Insert, tap or swipe");
  }
  void TearDown() override {
    EMV_online_cardemv_free();
    emvflow::reset_hooks();
    second_sim::reset();
    tmp_.close();
  }

  // floor: 4 bytes hex; cl: DF19, DF20, DF21 as 36 hex digits.
  void add_aid(const char* aid, int kid, const char* floor, const char* cl, uint8_t pinBypass = 0) {
    EmvAidParam a;
    std::memset(&a, 0, sizeof a);
    Bytes id = sim::hex::decode(aid);
    std::memcpy(a.aid, id.data(), id.size());
    a.aidLen = static_cast<uint8_t>(id.size());
    a.kernelId = static_cast<uint8_t>(kid);
    a.appVer[1] = 0x8C;
    a.pinBypass = pinBypass;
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
  // The ASSERT here returns from insert() only; a test that goes on after a missing card file then
  // fails on its own checks.
  void insert(const char* card) {
    auto r = second_sim::virtual_card(kCards + card);
    ASSERT_TRUE(r) << card;
    // Chip slot 0 gets the card with the ATR its file gives.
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
  // A malformed field adds a non-fatal failure and hands back whatever was parsed before the
  // fault.
  std::map<std::string, Bytes> field55() {
    std::map<std::string, Bytes> tags;
    EXPECT_TRUE(parse_tlv(out_.ic_data, static_cast<size_t>(out_.ic_data_len), &tags));
    return tags;
  }
  // Deciphers out_'s PIN block with the key for out_.pin_ksn and reads it as ISO 9564 format 0.
  // The PAN field is four zero digits and the 12 PAN digits before the last: for 4761739001010010
  // that is 0000173900101001. After the XOR the low nibble of the first byte is the PIN's length
  // and the digits start at the third hex character, so 041234FF... gives 1234. out_.pan must hold
  // at least 13 digits.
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
  // The contactless logo the card page draws, in the terminal's data folder.
  void install_rf_logo() {
    ASSERT_EQ(testsupport::shell("mkdir -p '" + root_ + "/data' && cp '" + POSVANE_SOURCE_DIR +
                                 "/libemvflow/res/rf.bmp' '" + root_ + "/data/rf.bmp' && echo ok"),
              "ok\n");
  }
  // Deciphers out_.track2 8 bytes at a time with the data key for out_.track_ksn and cuts the hex
  // at the first F, the padding after the last digit.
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
  // The '=' separator of track 2 is expected back as the digit D in the deciphered track.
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

// Each case sets chip_first and clears out_ itself, since in_ and out_ carry over from the case
// before. An empty key list schedules nothing, which is how the PIN page times out.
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

// The first read ends on the cancel key at 100 ms; the second gets no key and times out. With read
// flags 0 a swipe does not end the page, so the third read times out as well.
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
  // The read stays open after the online outcome: the mode is 2 until EMV_online_cardemv_free(),
  // and completion with the issuer's data returns 0 before that.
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
  // Every listed tag must be in field 55; the amount tag carries in_.amount's 12 digits as they
  // stand.
  auto tags = field55();
  for (const char* t : {"82", "9F36", "9F27", "9F34", "9F10", "9F33", "9F35", "9F37", "9F02", "5F24", "5A", "5F34",
                        "9F1A", "57", "5F2A", "9F21", "9C", "9F26", "9A", "9F09", "9F41", "95", "9B", "9F06"})
    EXPECT_TRUE(tags.count(t)) << t;
  EXPECT_EQ(tags["9F27"], Bytes{0x80});
  EXPECT_EQ(sim::hex::encode(tags["9F02"]), "000000002000");
  EXPECT_EQ(sim::hex::encode(tags["9F34"]), "420300");
  EXPECT_EQ(sim::hex::encode(tags["9F41"]).size(), 8u);

  // One TLV: tag 91, length 10, then eight bytes and two 0x30 bytes.
  const uint8_t issuer[] = {0x91, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 0x30, 0x30};
  EXPECT_EQ(emv_online_resp_proc(0, "00", issuer, sizeof issuer), 0);
  EMV_online_cardemv_free();
  EXPECT_EQ(g_iReadCardMode, 0);
}

// A decline code with an answer and an approval code with hostResult -1 both make completion
// return -1.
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

// With ic_online_keep 0 the read ends the transaction itself, yet both completion calls still
// return 0 and the packed one reports 9F27 as 80.
TEST_F(EmvFlow, OnlineTransactionNotKeptIsEndedAtOnce) {
  in_.ic_online_keep = 0;
  insert("contact_online_pin.card");
  pin_later("4321");
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(g_iReadCardMode, 0);
  EXPECT_EQ(emv_online_resp_proc(0, "00", nullptr, 0), 0);
  // The packed completion hands back the first cryptogram: still an ARQC.
  uint8_t tlv[64];
  int len = 0;
  EXPECT_EQ(emv_onlineresp_proc_pack(0, "00", nullptr, "9F27", tlv, &len), 0);
  std::map<std::string, Bytes> tags;
  ASSERT_TRUE(parse_tlv(tlv, static_cast<size_t>(len), &tags));
  EXPECT_EQ(tags["9F27"], Bytes{0x80});
}

// The issuer data is given as hex text here, and the tag list "9F279F26" asks for exactly two
// TLVs. A null response code then gives -2 and still ends the transaction.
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

// tag_list replaces field 55's default set with exactly its tags.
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
  // The second entry comes at 30000 ms, after the first PIN's refusal and the tries-left message,
  // which the draw log is searched for below.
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

// Each card file stands for one failure, and each failure leaves the read mode at 0.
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

// The counter rises by one per read while the caller gives none; a given trans_serial_9f41 is used
// as it is, and field 55 carries 77 as the four bytes 00 00 00 77.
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
  // The amount 000000002000 from SetUp is under the contactless floor 000000010000, so the tap is
  // approved offline with no PIN.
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

// 000000060000 is over the CVM limit 000000050000 but under the transaction limit, so the tap goes
// online with a PIN; the read mode stays 3 while the transaction is kept.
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

// An AID record whose contactless limits are zero bytes takes the kernel's
// defaults: no transaction or CVM limit, every amount online.
TEST_F(EmvFlow, TapWithZeroContactlessLimitsHasNone) {
  // Added to AID file 2 like SetUp's contactless record.
  EMVAPI_SetAidFileName(2);
  add_aid("A0000000041010", 2, "00000000", "000000000000000000000000000000000000");
  EMVAPI_SetAidFileName(0);
  std::snprintf(in_.amount, sizeof in_.amount, "%s", "000002000000");
  tap("cless.card");
  EXPECT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(emv_iGetCvmFlag(), 0);
  EXPECT_EQ(out_.pin_len, 0);
}

// The first case's 000002000000 is over SetUp's transaction limit 000001000000. Every failure
// leaves the read mode at 0.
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

// The contactless AID-list flag reaches Entry Point with the tap that
// follows it, and holds for later reads until it is set again.
int g_df8608Seen = -1;  // DF8608 when the before-processing hook ran; 0 absent
// Registered through EMV_EmvEndCallback; records DF8608 as the kernel holds it then: its single
// byte, or 0 when absent or of another length.
int note_df8608() {
  uint8_t v[8] = {0};
  int n = 0;
  g_df8608Seen = GetEmvData(sim::hex::decode("DF8608").data(), v, &n) == 0 && n == 1 ? v[0] : 0;
  return 0;
}

TEST_F(EmvFlow, AidListFlagReachesTheTapItWasSetFor) {
  EMV_EmvEndCallback(note_df8608);
  const struct {
    int flag;
    int df8608;
  } steps[] = {{1, 1}, {-1, 1}, {0, 0}, {-1, 0}};  // -1: left as it was
  for (const auto& st : steps) {
    SCOPED_TRACE(st.flag);
    if (st.flag >= 0) set_rf_aidlist_flag(st.flag);
    g_df8608Seen = -1;
    tap("cless.card");
    ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_APPROVED);
    EXPECT_EQ(g_df8608Seen, st.df8608);
  }
  set_rf_aidlist_flag(0);
}

// A card whose AID allows the PIN to be bypassed takes an empty PIN in its own
// read; the reads after it go by the application's bypass alone.
TEST_F(EmvFlow, PinBypassOfAnAidEndsWithItsCard) {
  // The contact AID now allows bypass, so Enter alone on the PIN page is taken for this card: no
  // PIN length, and in_.bypass stays 0. The card is then taken out of the slot so the later reads
  // use the swipe, where only in_.bypass decides.
  add_aid("A0000000031010", 3, "00000000", nullptr, 1);
  in_.bypass = 0;
  insert("contact_online_pin.card");
  second_sim::keys_after(5000, {XGUI_KEY_ENTER});
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_EQ(out_.pin_len, 0);
  EXPECT_EQ(in_.bypass, 0);
  EMV_online_cardemv_free();
  second_sim::icc_set_present(0, false);

  const struct {
    const char* what;
    int appBypass;
    int outcome;
  } later[] = {
      {"bypass off: the empty PIN is refused until the page times out", 0, EMV_OUT_TIMEOUT},
      {"bypass on: the empty PIN is taken", 1, EMV_OUT_ONLINE},
  };
  for (const auto& c : later) {
    SCOPED_TRACE(c.what);
    std::memset(&out_, 0, sizeof out_);
    in_.bypass = c.appBypass;
    second_sim::mag_swipe("", "4761739001010010=22121011143804400000", "", 200);
    second_sim::keys_after(5000, {XGUI_KEY_ENTER});
    EXPECT_EQ(emv_read_card(&in_, &out_), c.outcome);
    EXPECT_EQ(out_.pin_len, 0);
  }
}

// ---- hooks and settings -----------------------------------------------------------------------

TEST_F(EmvFlow, CallbackTablesByKindAndSibsMode) {
  // With kernel mode 1, a tap registers a table with RfGetCard and without the account, message
  // and SIBS hooks, and a chip read one with those and without RfGetCard; the mode goes back to 0
  // at the end for the tests that follow.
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

// get_CurCode gives one space when the currency has no text; a DCC currency replaces it until
// set_default_currency, and an all-zero DCC currency is accepted without giving a text.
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

// The record holds track 1 at offset 0, track 2 at 100 and track 3 at 240, as the write sizes
// show. A letter among the PAN's digits makes the record invalid. Before any card read the scheme
// text gives -1 and three spaces.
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

// Track records filled to their last byte, no NUL in any full field, that
// end at a page the process may not read: each reader stays within its own
// field of the record.
TEST_F(EmvFlow, TrackReadersStayWithinTheirFieldsAtAGuardPage) {
  // Pads `text` with `pad` to n bytes, or cuts it to n.
  auto filled = [](std::string text, size_t n, char pad) {
    text.resize(n, pad);
    return text;
  };
  struct Case {
    const char* what;
    std::string t1, t2, t3;
    const char* name;  // nullptr: no name
    const char* pan;   // nullptr: no PAN
  };
  const Case cases[] = {
      {"no separator anywhere", filled("", 100, 'A'), filled("", 140, '1'), filled("", 140, '3'), nullptr, nullptr},
      {"a single '^' in track 1", filled("B4761739001010010^CARD", 100, 'A'), filled("", 140, '1'),
       filled("", 140, '3'), nullptr, nullptr},
      {"a name in a track 1 that fills its field", filled("B4761739001010010^CARD/HOLDER^2212201", 100, '0'),
       filled("4761739001010010=22122011143804400000", 140, '0'), filled("", 140, '3'), "CARD/HOLDER",
       "4761739001010010"},
      {"an empty track 2 and a track 3 that fills its field", filled("", 100, 'A'),
       std::string(1, '\0') + filled("", 139, '9'), filled("014761739001010010=", 140, '0'), nullptr,
       "4761739001010010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GuardedBytes rec(sizeof(EmvTrackRecord));
    ASSERT_TRUE(rec.ok());
    char* tr = reinterpret_cast<char*>(rec.data());
    // Fields go to their offsets within EmvTrackRecord, so the test follows the struct's layout
    // rather than fixed numbers.
    std::memcpy(tr + offsetof(EmvTrackRecord, track1), c.t1.data(), 100);
    std::memcpy(tr + offsetof(EmvTrackRecord, track2), c.t2.data(), 140);
    std::memcpy(tr + offsetof(EmvTrackRecord, track3), c.t3.data(), 140);
    char name[48] = {0}, pan[32] = {0}, exp[8], code[8];
    EXPECT_EQ(emv_track_get_chname(tr, name), c.name ? 0 : -1);
    // With no name expected both sides are null, which EXPECT_STREQ counts as equal, so only the
    // return value is checked.
    EXPECT_STREQ(c.name ? name : nullptr, c.name);
    EXPECT_EQ(card_track_get_chname(tr, name), c.name ? 0 : -1);
    EXPECT_EQ(emv_track_get_pan(tr, pan), c.pan ? 0 : -1);
    EXPECT_STREQ(c.pan ? pan : nullptr, c.pan);
    emv_track_get_expdate(tr, exp);
    emv_track_get_service_code24(tr, code);
    EXPECT_EQ(emv_track_is_valid(tr), 0);  // no track 2 here is of a usable length
    emv_track_is_icc(tr);
    track_IsIcc(tr);
  }
}

// The completion's packing with the longest tag list it reads (256 hex
// characters; more are not read) into a buffer of the size the header
// states, ending at a page the process may not write: it packs whole TLVs
// up to that size and never past it.
TEST_F(EmvFlow, PackedCompletionStaysWithinTheStatedBound) {
  // The tag is repeated until the list passes 300 characters and only 256 are read: 64 copies of
  // the 4-character 9F26, each packed as 2 + 1 + 8 = 11 bytes, or 128 copies of 57, each 1 + 1 +
  // 19 = 21 bytes, of which EMV_PACK_TLV_MAX / 21 whole TLVs are expected, the most the bound
  // holds.
  struct Case {
    const char* tag;
    size_t tlvLen;  // of the card's value: 9F26 8 bytes, 57 19
    size_t count;   // TLVs packed
  };
  const Case cases[] = {{"9F26", 11, 64}, {"57", 21, EMV_PACK_TLV_MAX / 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    std::string list;
    while (list.size() < 300) list += c.tag;
    insert("contact_signature.card");
    ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
    // Sized to the header's stated bound, not to what the list would need, so one byte written
    // past it faults.
    GuardedBytes out(EMV_PACK_TLV_MAX);
    ASSERT_TRUE(out.ok());
    int len = -1;
    EXPECT_EQ(emv_onlineresp_proc_pack(0, "00", "", list.c_str(), out.data(), &len), 0);
    ASSERT_EQ(static_cast<size_t>(len), c.count * c.tlvLen);
    ASSERT_LE(len, EMV_PACK_TLV_MAX);
    const Bytes first(out.data(), out.data() + c.tlvLen);
    // The first TLV starts with the tag's own bytes, and every later one must equal it byte for
    // byte.
    EXPECT_EQ(sim::hex::encode(Bytes(first.begin(), first.begin() + static_cast<long>(std::strlen(c.tag) / 2))), c.tag);
    for (size_t i = 1; i < c.count; i++)
      EXPECT_EQ(Bytes(out.data() + i * c.tlvLen, out.data() + (i + 1) * c.tlvLen), first) << i;
  }
}

// The terminal-parameter file, written as an application writes it with
// libtamrix, gives every read its country code and currency; the setter
// called before a read reaches nothing, and called from the online-PIN hook
// (after the kernel's parameter request) it holds for that read.
EmvTerminalRecord g_hookTerminal;
// Runs as the online-PIN hook during a read: sets the terminal parameters at that point and
// answers with the PIN 4321 and its NUL, so the test schedules no keys.
int set_terminal_from_pin_hook(int, const char*, char* pin) {
  emvapi_set_terminalparam(&g_hookTerminal);
  std::memcpy(pin, "4321", 5);
  return 0;
}

// The record file is made with libtamrix at the path QDPos_GetFilePath gives. The setter's values
// from before the first read do not show in field 55 and the file's do; the hook's values, set
// during the second read, do.
TEST_F(EmvFlow, TerminalParameterFileAndWhenTheSetterTakesEffect) {
  auto terminal = [](const char* country, const char* currency) {
    EmvTerminalRecord t;
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.country_code, sim::hex::decode(country).data(), 2);
    std::memcpy(t.currency, sim::hex::decode(currency).data(), 2);
    t.terminal_type = 0x22;
    return t;
  };
  ExFileDesc d;
  std::memset(&d, 0, sizeof d);
  d.recLen = sizeof(EmvTerminalRecord);
  std::snprintf(d.fileName, sizeof d.fileName, "%s", "xxxx\\F_tmpara.dat");
  // Called for its effect on fileName, which then names the file for both the creation and the
  // added record.
  QDPos_GetFilePath(d.fileName);
  ASSERT_EQ(Ex_File_CreatFile(&d), 0);
  const EmvTerminalRecord file = terminal("0840", "0978");
  ASSERT_EQ(Ex_File_AddRecByName(d.fileName, &file), 0);

  const EmvTerminalRecord before = terminal("0124", "0124");
  EXPECT_EQ(emvapi_set_terminalparam(&before), 0);
  insert("contact_signature.card");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  auto tags = field55();
  EXPECT_EQ(sim::hex::encode(tags["9F1A"]), "0840");
  EXPECT_EQ(sim::hex::encode(tags["5F2A"]), "0978");
  EXPECT_EQ(sim::hex::encode(tags["9F35"]), "22");

  g_hookTerminal = terminal("0124", "0124");
  EMV_SetInputOnlinePin(set_terminal_from_pin_hook);
  insert("contact_online_pin.card");
  // Cleared so the second field 55 is not mixed with the first.
  std::memset(&out_, 0, sizeof out_);
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  tags = field55();
  EXPECT_EQ(sim::hex::encode(tags["9F1A"]), "0124");
  EXPECT_EQ(sim::hex::encode(tags["5F2A"]), "0124");
  EXPECT_EQ(deciphered_pin(), "4321");
}

// Card files: hex with spaces between its bytes reads as without them; a
// line the parser does not take refuses the whole file and says which.
TEST_F(EmvFlow, VirtualCardFilesParseStrictly) {
  auto card = [this](const std::string& name, const std::string& text) {
    const std::string path = root_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  };
  const std::string spaced = card("spaced.card",
                                  "atr 3B 68 00 00 00 73 C8 40 13 00 90 00\n"
                                  "app A0 00 00 00 03 10 10\n"
                                  "  aip 18 00\n"
                                  "  afl 08 01 01 00\n"
                                  "  record 1 1 70 10 5A 08 47 61 73 90 01 01 00 10 5F 24 03 25 12 31\n");
  std::string why = "unset";
  // Starts as "unset" so the check below sees it cleared on success.
  auto r = second_sim::virtual_card(spaced, &why);
  ASSERT_TRUE(r) << why;
  EXPECT_EQ(why, "");
  EXPECT_EQ(sim::hex::encode(second_sim::virtual_card_atr(spaced)), "3B6800000073C84013009000");
  second_sim::icc_insert(0, r, second_sim::virtual_card_atr(spaced));
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_STREQ(out_.pan, "4761739001010010");

  struct Case {
    const char* text;
    const char* why;
  };
  const Case refused[] = {
      {"label VISA\n", "line 1: 'label' before the first 'app'"},
      {"app A0000000031010\n  frobnicate\n", "line 2: unknown statement 'frobnicate'"},
      {"app A0000000031010\n  priority x\n", "line 2: 'priority' with a value it cannot take"},
      {"app A0000000031010\n  cid zz\n", "line 2: 'cid' with a value it cannot take"},
      {"app A0000000031010\n  afl 0801010\n", "line 2: 'afl' with a value it cannot take"},
      {"app A0000000031010\n  record 1 x 7000\n", "line 2: 'record' with a value it cannot take"},
      {"app A0000000031010\n  pin 12a4\n", "line 2: 'pin' with a value it cannot take"},
      {"# comment\napp A000\n", "line 2: 'app' with a value it cannot take"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(second_sim::virtual_card(card("refused.card", c.text), &why));
    EXPECT_EQ(why, c.why);
  }
  EXPECT_FALSE(second_sim::virtual_card(root_ + "/missing.card", &why));
  EXPECT_EQ(why, "cannot be read");
}

// On the letter page each press of 2 steps to the next of its characters, so the number of presses
// picks the character; the second page takes Enter alone and leaves the text empty.
TEST_F(EmvFlow, MultiTapLettersAndBypass) {
  char out[16] = {0};
  NumInputPage code{"T", "Code", 10000, 8, 1, 0, out, 0, 0, 0, 1};
  second_sim::keys_after(0, {'2', '2', '2', '2', '2', XGUI_KEY_ENTER});
  EXPECT_EQ(inputNumberString_page_en(&code), 0);
  EXPECT_STREQ(out, "2");  // 2, A, B, C, then 2 again
  second_sim::keys_after(0, {'2', '2', '2', '2', XGUI_KEY_ENTER});
  EXPECT_EQ(inputNumberString_page_en(&code), 0);
  EXPECT_STREQ(out, "C");
  NumInputPage pin{"T", "PIN", 10000, 12, 4, 1, out, 0, 1, 0, 0};
  second_sim::keys_after(0, {XGUI_KEY_ENTER});
  EXPECT_EQ(inputNumberString_page_en(&pin), 0);
  EXPECT_STREQ(out, "");
}

// ---- per-scheme kernel settings -------------------------------------------------------------

// The scheme kernels' data elements, as each scheme's parameter call stores
// them for one AID: the tags in order, and values that show where they came
// from (AID record, terminal, or built).
TEST_F(EmvFlow, SchemeParametersStoreTheirElementListsInOrder) {
  EmvTermParam t;
  ASSERT_EQ(Emv_GetTerminalParam(&t), 0);
  std::memcpy(t.ttq, "\x36\x40\x00\x00", 4);  // 9F66 of the terminal: builds AmEx 9F6E and 9F6D
  std::memcpy(t.mcc, "\x59\x99", 2);
  t.dtdol[0] = 0x9F;
  t.dtdol[1] = 0x37;
  t.dtdol[2] = 0x04;
  t.dtdolLen = 3;
  ASSERT_EQ(Emv_SetTerminalParam(&t), 0);
  EmvAidParam a;
  std::memset(&a, 0, sizeof a);
  const Bytes aid = sim::hex::decode("A0000000991010");
  std::memcpy(a.aid, aid.data(), aid.size());
  a.aidLen = static_cast<uint8_t>(aid.size());
  std::memcpy(a.appVer, "\x00\x02", 2);
  std::memcpy(a.tacDefault, "\x11\x11\x11\x11\x11", 5);
  std::memcpy(a.tacDenial, "\x22\x22\x22\x22\x22", 5);
  std::memcpy(a.tacOnline, "\x33\x33\x33\x33\x33", 5);
  std::memcpy(a.clFloor, "\x00\x00\x00\x01\x00\x00", 6);      // DF19: 100.00
  std::memcpy(a.clTranLimit, "\x00\x00\x00\x50\x00\x00", 6);  // DF20
  std::memcpy(a.clCvmLimit, "\x00\x00\x00\x30\x00\x00", 6);   // DF21
  a.x5F36Len = 1;
  a.x5F36 = 2;
  a.x9F1DLen = 8;
  a.targetPct = 20;
  a.maxTargetPct = 50;
  std::memcpy(a.ttq9F33, "\xE0\x08\x08", 3);  // the AID's own 9F33; its 9F15 and 9F66 are zero
  ASSERT_EQ(EMV_AddAid(&a), 0);

  struct Case {
    const char* scheme;
    int (*set)(void);
    std::vector<std::string> tags;
    std::map<std::string, std::string> values;
  };
  const std::vector<std::string> amex = {"9F09", "DF8606", "9F1A", "9F33", "9F35", "9F4E", "9F1E", "9F15",
                                         "9F66", "5F2A",   "9F1B", "DF8120", "DF8121", "DF8122", "DF8123", "DF8124",
                                         "DF8126", "9F6E", "9F6D", "9A",   "9F21", "9F37"};
  const Case cases[] = {
      {"American Express", AMEX_iSetTranParam, amex,
       {{"9F09", "0001"}, {"DF8606", "6F"}, {"9F33", "E00808"}, {"9F15", "5999"}, {"9F66", "36400000"},
        {"DF8120", "1111111111"}, {"DF8121", "2222222222"}, {"DF8122", "3333333333"}, {"DF8123", "000000010000"},
        {"DF8124", "000000500000"}, {"DF8126", "000000300000"}, {"9F6E", "D8E04000"}, {"9F6D", "C8"}}},
      {"D-PAS", DPAS_iSetTranParam,
       {"9F09", "DF8606", "9F1A", "9F33", "9F35", "9F4E", "9F66", "5F2A", "9F1B", "DF8120", "DF8121", "DF8122",
        "DF8123", "DF8124", "DF8126", "9A", "9F21", "9F37"},
       {{"DF8606", "67"}}},
      {"PayPass", PP_iSetTranParam,
       {"9F09", "9A", "9F21", "9F35", "9F33", "9F15", "9F40", "9C", "9F1A", "5F2A", "9F1E", "9F4E", "5F36", "9F1D",
        "DF811B", "DF8124", "DF8125", "DF8126", "DF8123", "DF8122", "DF8120", "DF8121", "DF8118", "DF8119", "DF811E",
        "DF812C"},
       {{"DF8125", "000000500000"}, {"DF811B", "20"}, {"DF8118", "60"}, {"DF8119", "08"},
        {"DF811E", "20"}, {"DF812C", "00"}, {"5F36", "02"}}},
      {"PURE", PURE_iSetTranParam,
       {"9F09", "9F1A", "9F33", "9F35", "9F4E", "9F1E", "9F15", "9F66", "9F16", "5F2A", "9F1B", "DF8120", "DF8121",
        "DF8122", "DF8123", "DF8124", "DF8126", "DF8802", "DF8801", "C7", "DF8606", "9A", "9F21", "9F37"},
       {{"9F09", "0002"}, {"DF8802", "00"}, {"DF8801", "36004043F9"}, {"DF8606", "F6"}}},
      {"RuPay", RuPay_iSetTranParam,
       {"9C", "9F09", "DF8509", "DF8508", "DF850A", "B3", "9F1A", "5F2A", "5F36", "DF4C", "9F1B", "DF4D", "DF8507",
        "DF8506", "DF8505", "9F33", "9F35", "9F40", "9A", "9F21"},
       {{"DF8509", "3333333333"}, {"DF8508", "1111111111"}, {"DF850A", "2222222222"}, {"B3", "9F3704"},
        {"DF4C", "000000500000"}, {"9F1B", "00002710"}, {"DF4D", "000000300000"}, {"DF8507", "14"}, {"DF8506", "32"}}},
      {"SIBS", SIBS_iSetTranParam,
       {"9F09", "9A", "9F21", "9F35", "9F33", "9F40", "9F1A", "5F2A", "9F1E", "9F4E", "5F36", "9F1D", "DF8122",
        "DF8120", "DF8121", "DF8904", "DF8905", "DF8903", "9F15"},
       {{"DF8904", "000000500000"}, {"DF8905", "000000300000"}, {"DF8903", "000000010000"}, {"9F15", "5999"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    ASSERT_EQ(SaveEmvData(sim::hex::decode("4F").data(), aid.data(), static_cast<int>(aid.size()), '1'), 0);
    second_sim::clear_emv_store_log();
    EXPECT_EQ(c.set(), 0);
    // The exact list in the order stored, not just the set of tags.
    EXPECT_EQ(second_sim::emv_store_log(), c.tags);
    for (const auto& [tag, value] : c.values) {
      uint8_t v[256];
      int n = 0;
      ASSERT_EQ(GetEmvData(sim::hex::decode(tag).data(), v, &n), 0) << tag;
      EXPECT_EQ(sim::hex::encode(Bytes(v, v + n)), value) << tag;
    }
  }
}

// ---- RuPay ---------------------------------------------------------------------------------------

class RuPayFlow : public EmvFlow {
 protected:
  // Adds a RuPay AID to AID file 2 and registers two services. The list is a count in its first
  // byte and, from offset 4, one RuPayService after another, here with ids ending 0x10 and 0x11
  // and 4 bytes of data each.
  void SetUp() override {
    EmvFlow::SetUp();
    EMVAPI_SetAidFileName(2);
    add_aid("A0000005241010", EMV_KID_RUPAY, "00000000", "000000000000000001000000000000900000");
    EMVAPI_SetAidFileName(0);
    // Two configured services.
    uint8_t list[4 + 2 * sizeof(RuPayService)] = {2};
    for (int i = 0; i < 2; i++) {
      auto* sv = reinterpret_cast<RuPayService*>(list + 4 + i * sizeof(RuPayService));
      sv->serviceId[1] = static_cast<uint8_t>(0x10 + i);
      sv->dataLen = 4;
    }
    ASSERT_EQ(EMV_SetRuPayServiceList(list), 0);
  }
  // The count from the list's first byte, or 0 when the list cannot be read; the buffer has room
  // for 16 services.
  int configured_services() {
    uint8_t list[4 + 16 * sizeof(RuPayService)] = {0};
    return EMV_GetRuPayServiceList(list) == 0 ? list[0] : 0;
  }
  // The value's hex, or "absent" when the kernel holds none.
  static std::string data(const char* tag) {
    uint8_t v[256];
    int n = 0;
    return GetEmvData(sim::hex::decode(tag).data(), v, &n) == 0 ? sim::hex::encode(Bytes(v, v + n)) : "absent";
  }
};

// An issuer's answer with authentication data (91) and its response code.
const uint8_t kIssuer[] = {0x91, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 0x30, 0x30, 0x8A, 0x02, 0x30, 0x30};

// Both rounds run the whole cycle, showing that neither the second tap's completion nor
// EMV_online_cardemv_free() clears the configured services.
TEST_F(RuPayFlow, DoubleTapCompletesOnTheSecondTapAndKeepsTheServices) {
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    auto card = second_sim::virtual_card(kCards + "rupay_2tap.card");
    ASSERT_TRUE(card);
    second_sim::rf_place_card(card);
    ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
    EXPECT_EQ(out_.tran_mode, EMV_MODE_RUPAY_2TAP);
    EXPECT_EQ(g_iReadCardMode, 3);
    // The kernel had the configured services for the tap, and they stay.
    EXPECT_EQ(second_sim::rupay_term_service_count(), 2);
    EXPECT_EQ(configured_services(), 2);
    auto tags = field55();
    EXPECT_TRUE(tags.count("9F26") && tags.count("9F27") && tags.count("5A"));
    // The card leaves the field and comes back for the issuer's answer.
    second_sim::rf_remove_card();
    second_sim::rf_place_card(card);
    // The card is back in the field, so the second tap completes: DF8406 becomes 31 and 9F27 the
    // approved cryptogram.
    EXPECT_EQ(emv_online_resp_proc(0, "00", kIssuer, sizeof kIssuer), 0);
    EXPECT_EQ(data("DF8406"), "31");
    EXPECT_EQ(data("91"), "01020304050607083030");
    EXPECT_EQ(data("9F27"), "40");  // the second cryptogram: approved
    EMV_online_cardemv_free();
    EXPECT_EQ(configured_services(), 2);
  }
}

// The card is taken away and not put back, so the completion returns -2 while keeping the issuer's
// 8A and 91 and writing no DF8406.
TEST_F(RuPayFlow, WithoutTheSecondTapTheAnswerIsKeptAndCompletionFails) {
  second_sim::rf_place_card(second_sim::virtual_card(kCards + "rupay_2tap.card"));
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  second_sim::rf_remove_card();
  EXPECT_EQ(emv_online_resp_proc(0, "51", kIssuer, sizeof kIssuer), -2);
  EXPECT_EQ(data("8A"), "3030");  // from the issuer data, not the response code
  EXPECT_EQ(data("91"), "01020304050607083030");
  EXPECT_EQ(data("DF8406"), "absent");
  // The page asked for the card again under the first read's title.
  bool asked = false;
  for (const auto& e : sim::screen::draw_log()) asked |= e.find("pls tap card again") != std::string::npos;
  EXPECT_TRUE(asked);
}

// With no issuer data the completion follows the response code alone, "00" giving 0 and "05"
// giving -1, with no second tap needed.
TEST_F(RuPayFlow, AnAnswerWithNothingForTheCardIsTheHostsWord) {
  for (const char* rc : {"00", "05"}) {
    second_sim::rf_place_card(second_sim::virtual_card(kCards + "rupay_2tap.card"));
    ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
    EXPECT_EQ(emv_online_resp_proc(0, rc, nullptr, 0), std::string(rc) == "00" ? 0 : -1) << rc;
    EMV_online_cardemv_free();
  }
  EXPECT_EQ(configured_services(), 2);
}

// ---- card data for the host ----------------------------------------------------------------------

TEST_F(EmvFlow, SchemeRecordsRenameAndAppend) {
  // buf starts with one 5-byte TLV as field 55 already holds, and len says so, so each pack
  // appends after it; len goes back to 5 for every case and the tail is written over. Only the
  // AmEx record adds DF8701 and DF8702 to the four common tags. The walk below cuts the buffer
  // into TLVs and checks their tags in order.
  auto put = [](const char* tag, const char* hex) {
    const Bytes t = sim::hex::decode(tag), v = sim::hex::decode(hex);
    ASSERT_EQ(SaveEmvData(t.data(), v.data(), static_cast<int>(v.size()), '1'), 0);
  };
  put("9F27", "80");
  put("9F26", "1122334455667788");
  put("56", "4231");    // AmEx: read as 56, packed as DF8701
  put("57", "4761D2212");
  put("8A", "3030");
  uint8_t buf[1024] = {0x5F, 0x2A, 0x02, 0x03, 0x64};  // what field 55 already holds
  struct Case {
    const char* scheme;
    int (*pack)(uint8_t*, int*);
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"American Express", AMEX_iPackRecordData, {"5F2A", "9F27", "9F26", "8A", "DF8701", "DF8702"}},
      {"D-PAS", DPAS_iPackRecordData, {"5F2A", "9F27", "9F26", "8A"}},
      {"RuPay", RuPay_iPackRecordData, {"5F2A", "9F27", "9F26", "8A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    int len = 5;
    ASSERT_EQ(c.pack(buf, &len), 0);
    std::vector<std::string> seen;
    for (size_t i = 0; i < static_cast<size_t>(len);) {
      std::map<std::string, Bytes> one;
      // A tag is one byte, two, or three when its second byte has the high bit; the length is read
      // as one byte. For 9F 27 01 80 tl is 2, n is 1, and the walk moves on by 4.
      size_t tl = (buf[i] & 0x1F) == 0x1F ? ((buf[i + 1] & 0x80) ? 3 : 2) : 1;
      const size_t n = buf[i + tl];
      // Each TLV is parsed on its own slice, so the map holds exactly one tag.
      ASSERT_TRUE(parse_tlv(buf + i, tl + 1 + n, &one));
      seen.push_back(one.begin()->first);
      i += tl + 1 + n;
    }
    EXPECT_EQ(seen, c.tags);
  }
  // A record that does not fit stops at what fits, never past the buffer.
  int len = 1020;
  EXPECT_EQ(AMEX_iPackRecordData(buf, &len), 0);
  EXPECT_EQ(len, 1024);
}

// The kept card data is read back after an online read, then the online-PIN store BD: an 8-byte
// PIN block gives state '1', all FF the cardholder's bypass '2', and all zero -1 with the state
// left at 0.
TEST_F(EmvFlow, KernelDataReaders) {
  insert("contact_online_pin.card");
  pin_later("4321");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  char text[160];
  EXPECT_EQ(card_emv_get_pan(text), 0);
  EXPECT_STREQ(text, "4761739001010010");
  EXPECT_EQ(card_emv_get_expiry(text), 0);
  EXPECT_STREQ(text, "2212");
  EXPECT_EQ(card_emv_get_chname(text), 0);
  EXPECT_STREQ(text, "CARDHOLDER/VISA");
  EXPECT_EQ(card_emv_get_track2(text), 0);
  EXPECT_STREQ(text, "4761739001010010D22122011143804400000");
  EXPECT_EQ(card_emv_get_card_serial_no(text), 0);
  EXPECT_STREQ(text, "001");
  EXPECT_EQ(card_contact_ic_get_amt(text), 0);
  EXPECT_STREQ(text, "000000002000");
  char org[4];
  EXPECT_EQ(card_emv_get_org_sheet(org), 0);
  EXPECT_STREQ(org, "VIS");
  // The online PIN store: a PIN, the cardholder's bypass, or none asked.
  struct Case {
    const char* bd;
    int result;
    char state;
  };
  const Case cases[] = {{"0102030405060708", 0, '1'}, {"FFFFFFFFFFFFFFFF", 0, '2'}, {"0000000000000000", -1, 0}};
  for (const auto& c : cases) {
    const Bytes bd = sim::hex::decode(c.bd);
    // The BD value is saved as 8 bytes each time, replacing the one before.
    ASSERT_EQ(SaveEmvData(sim::hex::decode("BD").data(), bd.data(), 8, '1'), 0);
    uint8_t pin[8] = {0};
    char state = 0;
    EXPECT_EQ(card_emv_get_online_pin(pin, &state), c.result) << c.bd;
    EXPECT_EQ(state, c.state) << c.bd;
  }
}

// 9F36's 30 bytes would need 2 + 1 + 30 = 33 more, 1037 in all, so Pack55_Demon refuses it with -1
// and the length stays 1004.
TEST_F(EmvFlow, DefaultFieldStopsAtWhatFits) {
  // A kernel value that fills field 55 on its own: what fits is kept and
  // nothing is written past the 1024 bytes.
  const Bytes big(1000, 0xAB);
  ASSERT_EQ(SaveEmvData(sim::hex::decode("82").data(), big.data(), static_cast<int>(big.size()), '1'), 0);
  const Bytes small(30, 0xCD);
  ASSERT_EQ(SaveEmvData(sim::hex::decode("9F36").data(), small.data(), static_cast<int>(small.size()), '1'), 0);
  EMVAPI_vPackTranOutData(EMV_MODE_CONTACT, &out_);
  EXPECT_EQ(out_.ic_data_len, 1004);  // 82 82 03 E8 + 1000: 9F36 would pass 1024
  const uint8_t tag[] = {0x9F, 0x36};
  EXPECT_EQ(Pack55_Demon(tag, &out_), -1);
  EXPECT_EQ(out_.ic_data_len, 1004);
}

// With policy 3 the CVM code decides: a card that asked for a signature
// still gets the online PIN; with policy 1 the signature stands.
TEST_F(EmvFlow, ContactPinPolicyThreeGoesByTheCvmCode) {
  struct Case {
    int pinInput;
    bool pinAsked;
  };
  for (const Case c : {Case{1, false}, Case{3, true}}) {
    SCOPED_TRACE(c.pinInput);
    std::memset(&out_, 0, sizeof out_);
    in_.pin_input = c.pinInput;
    insert("contact_signature.card");
    if (c.pinAsked) pin_later("2468");
    ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
    EXPECT_EQ(out_.sign_flag, 1);
    EXPECT_EQ(out_.pin_len, c.pinAsked ? 4 : 0);
    if (c.pinAsked) { EXPECT_EQ(deciphered_pin(), "2468"); }
    EMV_online_cardemv_free();
  }
}

// The page returns 0 with the PIN enciphered under group kGroup, or with the digits in clear when
// given 0 and -1; a cancel key gives -3 and a page with no keys -4, each logged. The KSN, block
// and PAN go into out_ so deciphered_pin() can check the first result.
TEST_F(EmvFlow, OnlinePinProcPageEnciphersOrLogsWhyItStopped) {
  int len = 0;
  uint8_t ksn[10] = {0}, block[32] = {0};
  second_sim::keys_after(0, {'9', '8', '7', '6', XGUI_KEY_ENTER});
  ASSERT_EQ(emvapi_onlinpin_proc_page(0, 2, kGroup, "20.00", "4761739001010010", &len, ksn, block), 0);
  EXPECT_EQ(len, 4);
  std::memcpy(out_.pin_ksn, ksn, 10);
  std::memcpy(out_.pin_block, block, 8);
  std::snprintf(out_.pan, sizeof out_.pan, "%s", "4761739001010010");
  EXPECT_EQ(deciphered_pin(), "9876");
  // No key: the digits in clear.
  std::memset(block, 0, sizeof block);
  second_sim::keys_after(0, {'1', '3', '5', '7', XGUI_KEY_ENTER});
  ASSERT_EQ(emvapi_onlinpin_proc_page(0, 0, -1, "20.00", "4761739001010010", &len, ksn, block), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(block), "1357");
  second_sim::keys_after(0, {XGUI_KEY_CANCEL});
  // Called again with no keys queued, so the page runs out its time.
  EXPECT_EQ(emvapi_onlinpin_proc_page(0, 2, kGroup, "20.00", "4761739001010010", &len, ksn, block), -3);
  EXPECT_EQ(emvapi_onlinpin_proc_page(0, 2, kGroup, "20.00", "4761739001010010", &len, ksn, block), -4);
  const std::string log = testsupport::shell("cat '" + root_ + "/log/osl.log'");
  EXPECT_NE(log.find("----------emvapi_onlinpin_proc_page CANCEL-----------"), std::string::npos);
  EXPECT_NE(log.find("----------emvapi_onlinpin_proc_page TIMEOUNT-----------"), std::string::npos);
}

// ---- kernel callbacks and hooks ------------------------------------------------------------------

bool drawn(const std::string& text) {
  for (const auto& e : sim::screen::draw_log())
    if (e.find(text) != std::string::npos) return true;
  return false;
}

// Title and prompt that fill their fields without a NUL are read no further:
// the bytes after them ("AAAA", "BBBB") never reach the screen.
TEST_F(EmvFlow, CardPageReadsTextFieldsWithinTheirSize) {
  std::memset(in_.title, 'T', sizeof in_.title);
  in_.tran_type = 0x41414141;
  std::memset(in_.card_prompt, 'P', sizeof in_.card_prompt);
  in_.ic_online_keep = 0x42424242;
  sim::screen::clear_log();
  inputcard_pagepaint(&in_, in_.card_prompt, 0);
  std::string prompt;
  for (const auto& e : sim::screen::draw_log()) {
    const bool title = e.rfind("title ", 0) == 0, text = e.rfind("text ", 0) == 0;
    const std::string shown = title ? e.substr(6) : text ? e.substr(e.find(' ', 5) + 1) : "";
    if (shown.find('T') != std::string::npos) {
      EXPECT_EQ(shown, std::string(sizeof in_.title, 'T'));
    } else if (text) {
      prompt += shown;
    }
  }
  EXPECT_EQ(prompt, std::string(sizeof in_.card_prompt, 'P'));
}

// The kept title comes back NUL-terminated within the 32 bytes the caller
// gives, however long the title was.
TEST_F(EmvFlow, ReadCardTipTitleEndsWithinItsBuffer) {
  // A 40-character title into a 33-byte buffer of 'x': expected back are 31 T's and a NUL within
  // the first 32 bytes, with byte 32 untouched.
  rf_save_read_card_tip_info(std::string(40, 'T').c_str(), 1234);
  char buf[33];
  std::memset(buf, 'x', sizeof buf);
  int timeout = 0;
  rf_get_read_card_tip_info(buf, &timeout);
  EXPECT_EQ(timeout, 1234);
  EXPECT_EQ(std::string(buf, strnlen(buf, 32)), std::string(31, 'T'));
  EXPECT_EQ(buf[32], 'x');
}

// show_pan 1 shows the whole number, 2 a masked one and 0 no confirmation page at all; cancel on
// the page fails the read. Keys and the PIN are scheduled only for the cases that use them.
TEST_F(EmvFlow, CardNumberConfirmation) {
  struct Case {
    int showPan;
    int key;
    const char* shown;
    int outcome;
  };
  const Case cases[] = {
      {1, XGUI_KEY_ENTER, "card number:4761739001010010", EMV_OUT_ONLINE},
      {2, XGUI_KEY_ENTER, "476173******0010", EMV_OUT_ONLINE},  // six digits, six '*', four digits
      {1, XGUI_KEY_CANCEL, "card number:4761739001010010", EMV_OUT_FAILED},
      {0, 0, nullptr, EMV_OUT_ONLINE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.showPan);
    sim::screen::clear_log();
    std::memset(&out_, 0, sizeof out_);
    in_.show_pan = c.showPan;
    insert("contact_online_pin.card");
    // The key comes at 1000 ms, on the confirmation page, and the PIN at 5000 ms.
    if (c.key) second_sim::keys_after(1000, {c.key});
    if (c.outcome == EMV_OUT_ONLINE) pin_later("4321", 5000);
    EXPECT_EQ(emv_read_card(&in_, &out_), c.outcome);
    if (c.shown) { EXPECT_TRUE(drawn(c.shown)); }
    EXPECT_EQ(drawn("PLS confirm"), c.shown != nullptr);
    EMV_online_cardemv_free();
  }
}

// A registered set of online texts shows on the PIN page; registering selector 2 shows the default
// texts instead, and registering the first set again brings it back.
TEST_F(EmvFlow, RegisteredPinTextsAndTheirSelector) {
  PinInputMsg online{};
  std::snprintf(online.prompt, sizeof online.prompt, "%s", "Your PIN please");
  std::snprintf(online.second, sizeof online.second, "%s", "for the bank");
  online.selector = 0;
  EMV_SetPinInputMsg(online);
  struct Case {
    uint8_t selector;  // what is registered before the read (0xFF: nothing more)
    const char* prompt;
    const char* status;
  };
  const Case cases[] = {{0xFF, "Your PIN please", "DEL to Cancel"}, {2, "Enter online PIN", "DEL to delete"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    if (c.selector != 0xFF) {
      PinInputMsg m{};
      m.selector = c.selector;
      // Only the selector is registered; its texts are empty.
      EMV_SetPinInputMsg(m);
    }
    sim::screen::clear_log();
    insert("contact_online_pin.card");
    pin_later("4321");
    ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
    EXPECT_TRUE(drawn(c.prompt));
    EXPECT_TRUE(drawn(c.status));
    EMV_online_cardemv_free();
  }
  // Selector 2 disabled the online texts but kept them: 0 again brings them back.
  EMV_SetPinInputMsg(online);
  sim::screen::clear_log();
  insert("contact_online_pin.card");
  pin_later("4321");
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_ONLINE);
  EXPECT_TRUE(drawn("for the bank"));
}

// The registered lines replace the default prompt. x comes from "text x,y" entries: alignment 0
// draws at 0, 1 further right, 2 further still, and the unknown 7 at 0. read_flags 0 keeps the
// page waiting for the cancel key.
TEST_F(EmvFlow, RegisteredCardPageLines) {
  UseCardMsg m{};
  const char* texts[4] = {"TITLE LEFT", "centred one", "right two", "left three"};
  const uint8_t align[4] = {0, 1, 2, 7};
  for (int i = 0; i < 4; i++) {
    std::snprintf(m.line[i].text, sizeof m.line[i].text, "%s", texts[i]);
    m.line[i].align = align[i];
  }
  EMV_SetReadCardShow(m);
  in_.read_flags = 0;
  second_sim::keys_after(100, {XGUI_KEY_CANCEL});
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_CANCELLED);
  // "text x,y ..." entries: line n's top is n * line height (+ centring).
  std::map<std::string, int> x;
  for (const auto& e : sim::screen::draw_log())
    for (const char* t : texts)
      if (e.size() > 5 && e.compare(0, 5, "text ") == 0 && e.find(t) != std::string::npos) x[t] = std::stoi(e.substr(5));
  ASSERT_EQ(x.size(), 4u);
  EXPECT_EQ(x["TITLE LEFT"], 0);
  EXPECT_GT(x["centred one"], 0);
  EXPECT_GT(x["right two"], x["centred one"]);
  EXPECT_EQ(x["left three"], 0);  // an unknown alignment is left
  EXPECT_FALSE(drawn("Insert, tap or swipe"));
}

// After a tap the registered Obtain callback is asked for a CA key by TLVs naming the RID and the
// index; only the added key comes back as it is, while an unknown index or a request without the
// RID gives an all-zero record. For revocation a file with one listed certificate is written, and
// only the listed serial sets DF8401 to 01.
TEST_F(EmvFlow, KernelDataRequestsForCaKeysAndRevokedCertificates) {
  in_.read_flags = 0;
  tap("cless.card");
  in_.read_flags = 4;
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_APPROVED);
  const EmvCommFuncs& comm = emvflow::registered_comm_funcs();
  ASSERT_TRUE(comm.Obtain);
  EmvCapk key;
  std::memset(&key, 0, sizeof key);
  std::memcpy(key.rid, "\xA0\x00\x00\x00\x04", 5);
  key.index = 0xF1;
  key.modulusLen = 1;
  key.modulus[0] = 0xC5;
  key.exponent[0] = 3;
  key.exponentLen = 1;
  ASSERT_EQ(EMV_AddCAPK(&key), 0);
  struct Case {
    const char* request;
    bool known;
  };
  const Case cases[] = {{"4F05A0000000049F2201F1", true}, {"4F05A0000000049F220192", false}, {"9F2201F1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Bytes req = sim::hex::decode(c.request);
    // Every request answers 0; the result is the record second_sim saw handed over.
    EXPECT_EQ(comm.Obtain(EMV_OBTAIN_CAPK, static_cast<int>(req.size()), req.data()), 0);
    const Bytes handed = second_sim::emv_ca_key();
    ASSERT_EQ(handed.size(), sizeof(EmvCapk));
    // An unknown key is handed over all zero.
    EXPECT_EQ(handed == Bytes(reinterpret_cast<uint8_t*>(&key), reinterpret_cast<uint8_t*>(&key) + sizeof key),
              c.known);
    if (!c.known) { EXPECT_EQ(handed, Bytes(sizeof(EmvCapk), 0)); }
  }
  // Revocation: a listed certificate sets DF8401 for the PayPass kernel.
  const std::string crl = root_ + "/xxxx/F_blcert.dat";
  // The octal escapes let the shell's printf write raw bytes, NULs included.
  ASSERT_EQ(testsupport::shell("printf '\\240\\000\\000\\000\\004\\361\\001\\002\\003' > '" + crl + "' && echo ok"), "ok\n");
  const uint8_t rid[5] = {0xA0, 0, 0, 0, 0x04}, listed[3] = {1, 2, 3}, other[3] = {1, 2, 4};
  struct Query {
    const uint8_t* rid;
    intptr_t index;
    const uint8_t* serial;
  };
  for (const uint8_t* serial : {other, listed}) {
    Query q{rid, 0xF1, serial};
    // The query goes over as its raw bytes.
    EXPECT_EQ(comm.Obtain(EMV_OBTAIN_REVOKED, sizeof q, reinterpret_cast<uint8_t*>(&q)), 0);
    uint8_t v[4];
    int n = 0;
    const bool set = GetEmvData(sim::hex::decode("DF8401").data(), v, &n) == 0;
    EXPECT_EQ(set, serial == listed);
    if (set) { EXPECT_EQ(sim::hex::encode(Bytes(v, v + n)), "01"); }
  }
}

// ---- parameters -----------------------------------------------------------------------------------

TEST_F(EmvFlow, PinBypassSwitchOfTheIcs) {
  // '?' stands for no ICS record. Each call sets the bypass entry as asked, a repeated call
  // included, the rest of the record reads as forty '1's, and after ExportICS the entry reads '0'.
  auto bypass = [] {
    EmvIcs ics;
    return Emv_GetICS(&ics) == 0 ? ics.options[EMV_ICS_PIN_BYPASS] : '?';
  };
  ASSERT_EQ(bypass(), '?');  // no ICS record yet
  struct Step {
    int flag;
    char entry;
  };
  // Each call leaves the entry as asked, a repeated call included.
  for (const Step s : {Step{1, '1'}, Step{1, '1'}, Step{0, '0'}, Step{0, '0'}, Step{1, '1'}}) {
    EXPECT_EQ(emvapi_ibypass_Config(s.flag), 0);
    EXPECT_EQ(bypass(), s.entry) << s.flag;
  }
  // The rest of the record is the default one.
  EmvIcs ics;
  ASSERT_EQ(Emv_GetICS(&ics), 0);
  EXPECT_EQ(std::string(ics.options, 40), std::string(40, '1'));
  ASSERT_EQ(ExportICS(), 0);
  EXPECT_EQ(bypass(), '0');
}

// ---- pages -----------------------------------------------------------------------------------------

TEST_F(EmvFlow, NumberPageEditsTheTextItWasGiven) {
  char text[8] = "123";
  second_sim::keys_after(0, {XGUI_KEY_BACKSPACE, '9', XGUI_KEY_ENTER});
  EXPECT_EQ(emv_num_page(text, "AMOUNT", 1, 6, 10000, 0), 0);
  EXPECT_STREQ(text, "129");
  // The given text on line 1 at the left, the soft keys on the last line.
  const int lh = xgui_LineHeight();
  bool given = false, cancel = false, confirm = false;
  for (const auto& e : sim::screen::draw_log()) {
    if (e.compare(0, 5, "text ") != 0) continue;
    // x and y are read from the "text x,y" prefix of the entry.
    const int x = std::stoi(e.substr(5)), y = std::stoi(e.substr(e.find(',') + 1));
    given |= e.find(" 123") != std::string::npos && x == 0 && y / lh == 1;
    cancel |= e.find(" cancel") != std::string::npos && x == 0 && y / lh == 5;
    confirm |= e.find(" confirm") != std::string::npos && x > 0 && y / lh == 5;
  }
  EXPECT_TRUE(given && cancel && confirm);
  // Enter is taken only within the limits; cancel and time-out.
  second_sim::keys_after(0, {XGUI_KEY_BACKSPACE, XGUI_KEY_BACKSPACE, XGUI_KEY_BACKSPACE, XGUI_KEY_ENTER, XGUI_KEY_CANCEL});
  EXPECT_EQ(emv_num_page(text, "AMOUNT", 1, 6, 10000, 0), -1);
  EXPECT_EQ(emv_num_page(text, "AMOUNT", 1, 6, 10000, 0), -2);
}

// The first Enter, after one digit, is refused under "Shortest 2", so the result is 42; the digits
// show as stars.
TEST_F(EmvFlow, RegisteredTextsPage) {
  char out[8] = {0};
  NumInputPage p{"T", "Code", 10000, 6, 2, 0, out, 0, 1, 0, 0};
  sim::screen::clear_log();
  second_sim::keys_after(0, {'4', XGUI_KEY_ENTER, '2', XGUI_KEY_ENTER});
  EXPECT_EQ(inputNumberString_page_ex(&p, "second line", nullptr), 0);
  EXPECT_STREQ(out, "42");
  EXPECT_TRUE(drawn("DEL to Cancel") && drawn("second line") && drawn("Shortest 2") && drawn("**"));
}

TEST_F(EmvFlow, CardPageOnTheTwoDisplayDevice) {
  install_rf_logo();
  UseCardMsg m{};
  std::snprintf(m.line[1].text, sizeof m.line[1].text, "%s", "not on this device");
  EMV_SetReadCardShow(m);
  second_sim::set_devtype(29);
  in_.read_flags = 6;
  second_sim::keys_after(100, {XGUI_KEY_CANCEL});
  ASSERT_EQ(emv_read_card(&in_, &out_), EMV_OUT_CANCELLED);
  // The main display keeps the title and the prompt; the customer's shows
  // the amount, the prompt and the contactless logo.
  const std::string screen = sim::screen::text();
  const size_t customer = screen.find("-- customer display --");
  ASSERT_NE(customer, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(0, customer), "[SALE]\nInsert, tap or swipe\n");
  EXPECT_EQ(screen.substr(customer), "-- customer display --\n[SALE]\nAmount:20.00\nInsert, tap or swipe\n");
  EXPECT_TRUE(drawn("picture data\\rf.bmp"));
  EXPECT_FALSE(drawn("not on this device"));
  const sim::screen::Frame f = sim::screen::frame();
  // Two 240-pixel screens and a 4-pixel band between them.
  EXPECT_EQ(f.height, 2 * 240 + 4);
  ASSERT_TRUE(sim::screen::save_png(root_ + "/card_page_29.png"));
  if (const char* keep = std::getenv("EMVFLOW_PAGE_PNG")) sim::screen::save_png(keep);

  // Reading a tapped card there: the customer is told to hold the card.
  sim::screen::clear_log();
  EXPECT_EQ(EMV_iReadingCardDisp(2), 0);
  const std::string reading = sim::screen::text();
  const size_t split = reading.find("-- customer display --");
  ASSERT_NE(split, std::string::npos) << reading;
  EXPECT_NE(reading.substr(0, split).find("Reading card...\n"), std::string::npos) << reading;
  EXPECT_NE(reading.substr(split).find("Reading card,please don't pull the card!\n"), std::string::npos) << reading;
}

TEST_F(EmvFlow, DefaultCardPagePlacesTheLogoUnderThePrompt) {
  install_rf_logo();
  struct Case {
    int devtype, flags;
    int promptLine;
    bool logo;
  };
  for (const Case c : {Case{20, 4, 1, true}, Case{20, 3, 2, false}, Case{1, 7, 2, false}}) {
    SCOPED_TRACE(c.devtype * 10 + c.flags);
    second_sim::set_devtype(c.devtype);
    sim::screen::clear_log();
    inputcard_pagepaint(&in_, "Insert, tap or swipe", c.flags);
    int promptY = -1, logoY = -1;
    for (const auto& e : sim::screen::draw_log()) {
      if (e.find("Insert, tap or swipe") != std::string::npos) promptY = std::stoi(e.substr(e.find(',') + 1));
      if (e.compare(0, 7, "bitmap ") == 0) logoY = std::stoi(e.substr(e.find(',') + 1));
    }
    // The prompt's line is its y divided by the line height.
    EXPECT_EQ(promptY / xgui_LineHeight(), c.promptLine);
    EXPECT_EQ(logoY >= 0, c.logo);
    if (c.logo) {
      EXPECT_EQ(logoY, promptY + xgui_FontHeight() + 15);
    }
  }
}

// The library's own version text, both from Emvapi_Version as 17 characters and a NUL and within
// EMV_GetVersion's text.
TEST_F(EmvFlow, VersionTexts) {
  char v[18] = {0};
  Emvapi_Version(v);
  EXPECT_STREQ(v, "EMVAPI20240614ZQW");
  EXPECT_NE(std::string(EMV_GetVersion()).find("EMVAPI20240614ZQW"), std::string::npos);
}

}  // namespace
