// Reprint of a service's last receipt: the reprint mark unless a receipt
// is still owed, the message of a missing receipt, and the charge voucher
// that is reprinted only for the card that bought it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files_env.h"
#include "osal_msr.h"
#include "rep_last_receipt.h"
#include "sim/screen.h"
#include "ui_msg_catalogue.h"

using namespace rcpt;

namespace {

// The swipe made while the terminal asks for the card (the prompt switches
// the backlight on), or none.
std::string g_swipeTrack2;

class Reprint : public Env {
 protected:
  void SetUp() override {
    Env::SetUp();
    simctl::msr::reset();
    g_swipeTrack2.clear();
  }
  void TearDown() override {
    simctl::msr::reset();
    Env::TearDown();
  }
  static void store(uint8_t type) {
    TrnReceiptInfo r = receipt(type, 0);
    std::strcpy(r.szOperatorCode, "919");
    writeFile(std::string("data/") + onlineSrvRepLastReceiptFile(type), &r, sizeof r);
  }
  static std::string printedText() {
    std::string all;
    const auto pages = transcripts();
    if (!pages.empty())
      for (const auto& l : pages[0]) all += l + "\n";
    return all;
  }
  // Whether the message box's first line was drawn.
  static bool boxShown(int32_t id) {
    const UiBoxRow* row = uiCatalogueFindBox(id);
    const std::string line = uitest::utf8(row->field[1]);
    for (const auto& d : uitest::drawnTexts())
      if (d.text == line) return true;
    return false;
  }
};

}  // namespace

extern "C" {
void __real_dmgBasic_BackLightOn(void);
void __wrap_dmgBasic_BackLightOn(void) {
  __real_dmgBasic_BackLightOn();
  if (!g_swipeTrack2.empty()) simctl::msr::swipe("", g_swipeTrack2, "");
}
}

TEST_F(Reprint, MarkedAsAReprintUnlessStillOwed) {
  store(TRN_PURCHASE);
  EXPECT_EQ(repTrn_LastTransactionReports(TRN_PURCHASE, 0), 1);
  EXPECT_NE(printedText().find("چاپ مجدد"), std::string::npos) << printedText();
  EXPECT_EQ(g_byPrintFooter, 0);
  sim::printer::reset();
  g_vars[GVAR_TOPUP_RECEIPT] = 1;  // any receipt still owed
  EXPECT_EQ(repTrn_LastTransactionReports(TRN_PURCHASE, 0), 1);
  EXPECT_EQ(printedText().find("چاپ مجدد"), std::string::npos);
  EXPECT_NE(printedText().find("خريد - رسيد مشتري"), std::string::npos);
}

TEST_F(Reprint, MissingReceiptOrTypeWithoutOne) {
  EXPECT_EQ(repTrn_LastTransactionReports(TRN_PURCHASE, 0), 0);
  EXPECT_TRUE(boxShown(70));
  EXPECT_EQ(repTrn_LastTransactionReports(TRN_BILL_INQUIRY, 0), 0);
  EXPECT_TRUE(sim::printer::printed_pages().empty());
}

TEST_F(Reprint, ChargeVoucherOnlyForTheSameCard) {
  store(TRN_CHARGE);
  struct Case {
    const char* track2;  // "" no swipe within the 20 s
    int printed;
  } cases[] = {
      {"6037991234567890=27121010000000000000", 1},
      {"6037990000000000=27121010000000000000", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    sim::printer::reset();
    sim::screen::clear_log();
    g_swipeTrack2 = c.track2;
    EXPECT_EQ(repTrn_LastTransactionReports(TRN_CHARGE, 1), c.printed) << c.track2;
    EXPECT_EQ(sim::printer::printed_pages().empty(), c.printed == 0) << c.track2;
    EXPECT_EQ(boxShown(168), c.printed == 0) << c.track2;
  }
  // Esc gives up at once.
  g_swipeTrack2.clear();
  uitest::post({"cancel"});
  EXPECT_EQ(isCardTheSameAs(kMaskedPan), 0);
  EXPECT_EQ(isCardTheSameAs(nullptr), 0);
}
