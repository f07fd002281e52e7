// Service data entry driven through the simulated keypad on the virtual
// clock: bill id and payment id pages with their check digits, the operator
// tables of charge vouchers and top-ups, the fee and the confirmations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "cfg_file.h"
#include "cfg_records.h"
#include "srv_data_entry.h"
#include "ui_env.h"

using namespace uitest;

namespace {

class DataEntry : public UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    std::memset(&req_, 0, sizeof req_);
  }
  TrnRequest req_;
};

// Each digit, then Enter, as the page reads them (one key a wait).
void type(const std::string& digits) {
  for (char c : digits) {
    const char k[2] = {c, '\0'};
    script({k});
  }
  script({"enter"});
}

bool shownLine(const std::string& utf8Text) {
  for (const auto& d : drawnTexts())
    if (d.text == utf8Text) return true;
  return false;
}

TEST_F(DataEntry, BillAndPaymentIdsAccepted) {
  type("9174320100152");
  type("004505");
  EXPECT_EQ(getBilldata(&req_), 1);
  EXPECT_STREQ(req_.szBillId, "9174320100152");
  EXPECT_STREQ(req_.szPaymentId, "004505");
  EXPECT_EQ(pendingGroups(), 0u);
}

TEST_F(DataEntry, WrongDigitsAskAgain) {
  type("9174320100153");        // bill id check fails: message 39, then the page again
  script({"enter"});            // the message box
  type("9174320100152");
  type("004515");               // own check of "00451" fails: message 40
  script({"enter"});
  type("004506");               // own check holds, combined fails: message 41, from the bill id
  script({"enter"});
  type("9174320100152");
  type("004505");
  EXPECT_EQ(getBilldata(&req_), 1);
  EXPECT_STREQ(req_.szPaymentId, "004505");
  EXPECT_EQ(pendingGroups(), 0u);
  EXPECT_TRUE(shownLine("شناسه قبض"));
  EXPECT_TRUE(shownLine("شناسه پرداخت"));
  EXPECT_TRUE(shownLine("اطلاعات وارد شده"));
}

TEST_F(DataEntry, CancelOrTimeOutOnEitherPageEndsTheEntry) {
  script({"cancel"});
  EXPECT_EQ(getBilldata(&req_), 0);
  type("9174320100152");
  script({"cancel"});
  EXPECT_EQ(getBilldata(&req_), 0);
  type("9174320100152");  // then nothing: the payment page times out
  EXPECT_EQ(getBilldata(&req_), 0);
  EXPECT_EQ(getBilldata(&req_), 0);  // nothing at all: the bill page times out
}

TEST_F(DataEntry, PurchaseIdStartsWithTheStoredPurchaseCode) {
  char id[36] = "";
  scriptEach({"4", "2", "enter"});
  EXPECT_EQ(onlineSrvGetPurcahseID(id), 1);
  EXPECT_STREQ(id, "00042");  // no "PURCHASEINFO.DAT": "000"
  PurchaseInfo code{};
  std::strcpy(code.szCode, "517");
  ASSERT_EQ(mkdir("data", 0700), 0);
  ASSERT_EQ(cfgFile_UpdatePurchaseInfoSpec(&code), 1);
  scriptEach({"9", "enter"});
  EXPECT_EQ(onlineSrvGetPurcahseID(id), 1);
  EXPECT_STREQ(id, "5179");
  std::strcpy(id, "unchanged");
  scriptEach({"cancel"});
  EXPECT_EQ(onlineSrvGetPurcahseID(id), 0);
  EXPECT_STREQ(id, "unchanged");
}

// One row of an operator's menu: the choice, the top-up kind already chosen
// (vouchers have none) and the request fields the setter fills.
struct MenuCase {
  int op, choice;
  const char* kindIn;
  const char* amount;
  const char* chargeKind;
  const char* product;
};

void checkMenu(void (*setter)(int, int, TrnRequest*), std::initializer_list<MenuCase> cases) {
  for (const auto& c : cases) {
    TrnRequest r{};
    std::strcpy(r.szTopupKind, c.kindIn);
    std::strcpy(r.szAmount, "stale");
    setter(c.choice, c.op, &r);
    const std::string where = std::to_string(c.op) + "/" + c.kindIn + "/" + std::to_string(c.choice);
    EXPECT_STREQ(r.szAmount, c.amount) << where;
    EXPECT_STREQ(r.szChargeKind, c.chargeKind) << where;
    EXPECT_STREQ(r.szProductCode, c.product) << where;
  }
}

TEST(ServiceTables, ChargeVoucher) {
  checkMenu(setChargeInfo, {
      {0, 0, "", "50000", "2", "919"},   {0, 1, "", "100000", "1", "919"}, {0, 2, "", "200000", "3", "919"},
      {0, 3, "", "500000", "6", "919"},  {0, 4, "", "1000000", "7", "919"}, {1, 0, "", "50000", "1", "935"},
      {1, 1, "", "100000", "2", "935"},  {1, 2, "", "200000", "7", "935"},  {2, 0, "", "20000", "2", "920"},
      {2, 1, "", "50000", "5", "920"},   {2, 2, "", "100000", "6", "920"},  {2, 3, "", "200000", "7", "920"},
      {2, 4, "", "500000", "8", "920"},
      // Outside the lists: product code kept, amount and kind empty.
      {1, 3, "", "", "", "935"},         {1, 4, "", "", "", "935"},        {0, 5, "", "", "", "919"},
      {0, -1, "", "", "", "919"},        {3, 0, "", "", "", ""},          {-1, 0, "", "", "", ""},
  });
}

TEST(ServiceTables, TopUp) {
  checkMenu(setTopUpInfo, {
      {0, 0, "01", "50000", "", "919"},   {0, 4, "01", "1000000", "", "919"}, {0, 4, "02", "1000000", "", "919"},
      {0, 5, "01", "", "", "919"},        {1, 0, "01", "10000", "", "935"},   {1, 6, "01", "1000000", "", "935"},
      {1, 0, "02", "50000", "", "935"},   {1, 2, "02", "200000", "", "935"},  {1, 3, "02", "", "", "935"},
      {2, 1, "01", "20000", "", "920"},   {2, 5, "01", "500000", "", "920"},  {2, 2, "02", "200000", "", "920"},
      {2, 3, "02", "", "", "920"},        {2, 7, "01", "", "", "920"},        {3, 0, "01", "", "", ""},
  });
}

TEST(ServiceTables, TopUpFee) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "900"},          {"10000", "900"},     {"10001", "901"},     {"10012", "902"},
      {"50000", "4500"},     {"200000", "18000"},  {"199999", "18000"},  {"199900", "17991"},
      {"1000000", "18000"},  {"", "900"},          {"99999999999999999999", "18000"},
  };
  for (const auto& c : cases) {
    char out[12] = "";
    EXPECT_EQ(RetrieveTopUpWage(c.first, out), 1);
    EXPECT_STREQ(out, c.second) << c.first;
  }
}

TEST_F(DataEntry, MobileConfirmationTakesOnlyEnter) {
  script({"enter"});
  EXPECT_EQ(onlineSrvConfirmMobileNo("09121234567", 26), 1);
  EXPECT_TRUE(shownLine("09121234567"));
  script({"cancel"});
  EXPECT_EQ(onlineSrvConfirmMobileNo("09121234567", 26), 0);
  EXPECT_EQ(onlineSrvConfirmMobileNo("09121234567", 26), 0);  // time-out
}

TEST_F(DataEntry, ChargeKindList) {
  char kind[3] = "";
  scriptEach({"down", "enter"});
  EXPECT_EQ(onlineSrvGetChargeType(kind), 1);
  EXPECT_STREQ(kind, "02");
  scriptEach({"enter"});
  EXPECT_EQ(onlineSrvGetChargeType(kind), 1);
  EXPECT_STREQ(kind, "01");
  scriptEach({"cancel"});
  EXPECT_EQ(onlineSrvGetChargeType(kind), 0);
}

}  // namespace
