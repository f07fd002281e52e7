// The card transaction a cash-register request starts, against the test
// switch (a peer process on loopback): the swipe within the register's
// time-out, the PIN typed on the simulated PIN pad, and the response fields.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app_fakes.h"
#include "cfg_records.h"
#include "cfg_ring.h"
#include "dmg_keypad.h"
#include "dmg_ped.h"
#include "osal_msr.h"
#include "osal_ped.h"
#include "pcpos.h"
#include "settings.h"
#include "sim/printer.h"
#include "sim/sim.h"
#include "switch_process.h"
#include "trn_file_records.h"
#include "trn_files.h"
#include "ui_env.h"

namespace {

// A card of the switch's table (tools/switch/cards.txt) and its PIN.
constexpr char kRichTrack[] = "6037991234567893=29121011234567890123";
constexpr char kRichPin[] = "1234";

PcposRequest requestOf(int32_t code, const char* amount, uint8_t printCustomer, int32_t timeoutMs) {
  PcposRequest r;
  std::memset(&r, 0, sizeof r);
  r.iRequestCode = code;
  std::snprintf(r.szSessionId, sizeof r.szSessionId, "%s", "sess-7");
  std::snprintf(r.szAmount, sizeof r.szAmount, "%s", amount);
  r.byPrintCustomerReceipt = printCustomer;
  r.iReturnTimeout = timeoutMs;
  return r;
}

class PcposTransaction : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    ASSERT_EQ(cFile_InitFiles(), 1);
    std::memset(&sGVar, 0, sizeof sGVar);
    std::memset(g_vars, 0, GVAR_COUNT);
    sGVar.terminal.byKeysInjected = 1;
    sGVar.terminal.byTerminalActive = 1;
    uitest::overrides().battery = 5;
    uitest::overrides().preDial = 0;
    std::snprintf(sGVar.merchant.szTerminalId, sizeof sGVar.merchant.szTerminalId, "12345678");
    std::snprintf(sGVar.merchant.szMerchantId, sizeof sGVar.merchant.szMerchantId, "000000000123456");
    settings_ = dir_ + "/settings.ini";
    SettingsSetPath(settings_.c_str());
    uint8_t pin[16], data[8];
    ASSERT_EQ(SettingsGetHex("ped:psp_pin_key", pin, sizeof pin), 16);
    ASSERT_EQ(SettingsGetHex("ped:psp_data_key", data, sizeof data), 8);
    simctl::ped::reset();
    ASSERT_EQ(dmgPed_Inject3DesPlainKey(2, 1, pin, nullptr), 0);
    ASSERT_EQ(dmgPed_InjectDesPlainKey(4, 1, data, nullptr), 0);
    switch_ = std::make_unique<testsupport::SwitchProcess>(POSVANE_SWITCH,
                                                           std::string(POSVANE_SOURCE_DIR) + "/tools/switch/cards.txt");
    switch_->set_dir(dir_);
    ASSERT_TRUE(switch_->Start({}));
    LinkHead& h = sGVar.tranConn.link.head;
    h.byMedium = CONN_LAN;
    std::snprintf(h.szIp, sizeof h.szIp, "127.0.0.1");
    h.dwPort = static_cast<uint32_t>(switch_->port());
    const char* nii[] = {"0003", "0004", "0005", "0006"};
    for (int i = 0; i < 4; ++i) std::snprintf(h.szNiiText[i], sizeof h.szNiiText[i], "%s", nii[i]);
    sim::printer::reset();
    dmgMag_MagTek_Open();
  }
  void TearDown() override {
    switch_.reset();
    SettingsSetPath(nullptr);
    simctl::ped::reset();
    simctl::msr::reset();
    AppEnv::TearDown();
  }
  PcposResponse run(const PcposRequest& request) {
    PcposResponse response;
    std::memset(&response, 0, sizeof response);
    pcposTransactionProccess(request, &response);
    return response;
  }
  uint32_t logged() {
    uint32_t n = 0;
    EXPECT_EQ(cFile_GetReordCount(TRNLOG_FILE, &n), 1);
    return n;
  }
  std::string settings_;
  std::unique_ptr<testsupport::SwitchProcess> switch_;
};

TEST_F(PcposTransaction, ApprovedPurchaseAnswersItsFieldsAndIsFoundByLast) {
  simctl::msr::swipe("", kRichTrack, "");
  simctl::ped::script_pin(kRichPin);
  const PcposResponse r = run(requestOf(PCPOS_CODE_PURCHASE, "12000", 1, 0));
  EXPECT_STREQ(r.szResponseCode, "0");
  EXPECT_EQ(r.iRequestCode, PCPOS_CODE_PURCHASE);
  EXPECT_STREQ(r.szSessionId, "sess-7");
  EXPECT_STREQ(r.szAmount, "12000");
  EXPECT_STREQ(r.szMaskPan, "603799**7893");
  EXPECT_EQ(std::strlen(r.szRrn), 12u);
  EXPECT_EQ(std::strlen(r.szTrace), 6u);
  EXPECT_STREQ(r.szDate, "20261212");
  EXPECT_STREQ(r.szTime, "1200");
  EXPECT_STREQ(r.szTerminalId, "12345678");
  ASSERT_EQ(logged(), 1u);
  TrnLogRecord rec;
  ASSERT_EQ(cFile_ReadRecord(TRNLOG_FILE, 0, &rec), 1);
  EXPECT_EQ(rec.byCashRegister, 1);
  // Both copies printed without a question.
  EXPECT_GE(sim::printer::printed_pages().size(), 2u);
  for (int id : apptest::seen().boxes) EXPECT_NE(id, 50);

  PcposResponse last;
  std::memset(&last, 0, sizeof last);
  EXPECT_EQ(fillpcposLastSuccessResponse(&last), 0);
  EXPECT_STREQ(last.szAmount, "12000");
}

TEST_F(PcposTransaction, BalanceInquiryAnswersTheSwitchCode) {
  simctl::msr::swipe("", kRichTrack, "");
  simctl::ped::script_pin(kRichPin);
  const PcposResponse r = run(requestOf(PCPOS_CODE_BALANCE, "", 0, 0));
  EXPECT_STREQ(r.szResponseCode, "0");
  EXPECT_STREQ(r.szMaskPan, "603799**7893");
  EXPECT_EQ(std::strlen(r.szRrn), 12u);
}

TEST_F(PcposTransaction, RefusalsBeforeTheCardChangeNothing) {
  struct Case {
    const char* what;
    int32_t code;
    const char* amount;
    uint8_t active;
    int battery;
    const char* want;
    int box;
  } cases[] = {
      {"unknown request code", 129, "100", 1, 5, "13", 127},
      {"terminal not active", PCPOS_CODE_PURCHASE, "100", 0, 5, "5", 90},
      {"battery low without charger", PCPOS_CODE_PURCHASE, "100", 1, 1, "6", 107},
      {"amount of no digits", PCPOS_CODE_PURCHASE, "", 1, 5, "4", -1},
      {"amount not digits", PCPOS_CODE_PURCHASE, "1e5", 1, 5, "4", -1},
  };
  uitest::overrides().charger = -1;
  simctl::msr::swipe("", kRichTrack, "");
  for (const auto& c : cases) {
    apptest::seen().boxes.clear();
    sGVar.terminal.byTerminalActive = c.active;
    uitest::overrides().battery = c.battery;
    const PcposResponse r = run(requestOf(c.code, c.amount, 0, 1000));
    EXPECT_STREQ(r.szResponseCode, c.want) << c.what;
    if (c.box >= 0) {
      ASSERT_FALSE(apptest::seen().boxes.empty()) << c.what;
      EXPECT_EQ(apptest::seen().boxes.back(), c.box) << c.what;
    }
  }
  EXPECT_EQ(logged(), 0u);
  EXPECT_TRUE(switch_->Log().empty());
}

TEST_F(PcposTransaction, NoSwipeWithinTheTimeOutAndEscAnswerTheirCodes) {
  EXPECT_STREQ(run(requestOf(PCPOS_CODE_PURCHASE, "100", 0, 5000)).szResponseCode, "2");
  uitest::post({"cancel"});
  EXPECT_STREQ(run(requestOf(PCPOS_CODE_PURCHASE, "100", 0, 5000)).szResponseCode, "4");
  EXPECT_EQ(logged(), 0u);
}

}  // namespace
