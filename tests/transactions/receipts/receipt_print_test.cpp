// Receipts on paper: each kind of receipt printed through the simulated
// printer and compared line by line with its golden transcript in golden/
// (Persian shaped right to left by the printer's text path; digits as
// ASCII). The pages are kept as PNG files under $POSVANE_RECEIPT_PNG_DIR
// for a look at the paper; POSVANE_WRITE_GOLDEN=1 rewrites the transcripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "receipt_env.h"
#include "trn_files.h"
#include "trn_receipt.h"
#include "trn_store_forward.h"

using namespace rcpt;

namespace {

const std::string kGolden = std::string(POSVANE_SOURCE_DIR) + "/tests/transactions/receipts/golden/";

class Paper : public Env {
 protected:
  // Prints through `print` and compares the receipt page with golden/<name>.txt.
  template <class F>
  void check(const std::string& name, F print) {
    sim::printer::reset();
    ASSERT_EQ(print(), 1) << name;
    const auto printed = sim::printer::printed_pages();
    ASSERT_EQ(printed.size(), 3u) << name;  // the receipt, the line feed, the logo
    std::string text;
    const auto pages = transcripts();
    for (const auto& l : pages.at(0)) text += l + "\n";
    if (const char* dir = std::getenv("POSVANE_RECEIPT_PNG_DIR"))
      (void)std::system(("cp '" + sim::printer::page_png(printed[0]) + "' '" + dir + "/" + name + ".png'").c_str());
    if (std::getenv("POSVANE_WRITE_GOLDEN")) {
      writeFile(kGolden + name + ".txt", text.data(), text.size());
      return;
    }
    EXPECT_EQ(text, readFile(kGolden + name + ".txt")) << name;
  }

  static void storeReversal() {
    AdviceRecord rec;
    std::memset(&rec, 0, sizeof rec);
    rec.byKind = TRN_REVERSAL;
    std::strcpy(rec.szStan, "000123");
    ASSERT_EQ(onlineSrvTrnSaveAdviceTrnInfo(&rec), 1);
  }
};

}  // namespace

TEST_F(Paper, GoldenReceipts) {
  std::strcpy(sGVar.merchant.szCardReaderCode, "CR99");
  for (uint8_t copy : {TRN_COPY_CUSTOMER, TRN_COPY_MERCHANT}) {
    const std::string suffix = copy == TRN_COPY_CUSTOMER ? "-customer" : "-merchant";
    auto approved = receipt(TRN_PURCHASE, 0);
    check("approved" + suffix, [&] { return onlineSrvRecPrintReceipt(&approved, copy); });
    auto declined = receipt(TRN_PURCHASE, 51);
    check("declined" + suffix, [&] { return onlineSrvRecPrintReceipt(&declined, copy); });
    auto doubtful = receipt(TRN_PURCHASE, 34);
    check("doubtful" + suffix, [&] { return onlineSrvRecPrintReceipt(&doubtful, copy); });
  }
  auto topup = receipt(TRN_TOPUP, 0);
  std::strcpy(topup.szCustomerMobile, "09121234567");
  std::strcpy(topup.szOperatorCode, "919");
  topup.byReprint = 1;
  check("reprint-topup", [&] { return onlineSrvRecPrintReceipt(&topup, TRN_COPY_CUSTOMER); });
  auto balance = receipt(TRN_BALANCE, 0);
  std::strcpy(balance.szResponseAmount, "000012345678");
  std::strcpy(balance.szWithdrawable, "000012000000");
  check("balance-customer", [&] { return onlineSrvRecPrintReceipt(&balance, TRN_COPY_CUSTOMER); });

  // With the purchase's reversal stored, its receipt is the reversal
  // receipt; printed as a reprint it is the normal one.
  storeReversal();
  auto unfinished = receipt(TRN_PURCHASE, 255);
  unfinished.szRrn[0] = '\0';
  check("reversal-customer", [&] { return onlineSrvRecPrintReceipt(&unfinished, TRN_COPY_CUSTOMER); });
  auto again = receipt(TRN_PURCHASE, 0);
  again.byReprint = 1;
  check("reprint-purchase", [&] { return onlineSrvRecPrintReceipt(&again, TRN_COPY_CUSTOMER); });
  // The stored unprinted reversal, after a reply with code 91.
  UnprintedReversalRecord rev;
  std::memset(&rev, 0, sizeof rev);
  rev.byType = TRN_PURCHASE;
  std::strcpy(rev.szMaskedPan, kMaskedPan);
  std::strcpy(rev.szDate, "20240321");
  std::strcpy(rev.szTime, "093005");
  rev.dwStan = 123;
  ASSERT_EQ(onlineSrvRepSaveUnprintReversal(&rev), 1);
  TrnResponse resp;
  std::memset(&resp, 0, sizeof resp);
  resp.byResponseCode = 91;
  check("unprinted-reversal-91", [&] { return onlineSrvRepPrintReversal(resp); });
  EXPECT_EQ(onlineSrvRepCheckUnprintReversalExistence(), 0);  // removed once printed
}

TEST_F(Paper, SupportTelephoneIsASetting) {
  AdviceRecord rec;
  std::memset(&rec, 0, sizeof rec);
  rec.byKind = TRN_REVERSAL;
  ASSERT_EQ(onlineSrvTrnSaveAdviceTrnInfo(&rec), 1);
  const std::string ini = "[receipt]\nsupport_phone = 021-5555\n";
  writeFile("data/settings.ini", ini.data(), ini.size());
  auto r = receipt(TRN_PURCHASE, 255);
  ASSERT_EQ(onlineSrvRecPrintReceipt(&r, TRN_COPY_CUSTOMER), 1);
  std::string text;
  const auto pages = transcripts();
  for (const auto& l : pages.at(0)) text += l + "\n";
  EXPECT_NE(text.find("021-5555"), std::string::npos) << text;
}

TEST_F(Paper, WithoutAPrinterTheReceiptIsShown) {
  uitest::overrides().noPrinter = 1;
  uitest::script({"enter"});
  auto r = receipt(TRN_PURCHASE, 0);
  EXPECT_EQ(onlineSrvRecPrintReceipt(&r, TRN_COPY_CUSTOMER), 1);
  EXPECT_TRUE(sim::printer::printed_pages().empty());
  bool title = false;
  for (const auto& d : uitest::drawnTexts()) title |= d.text == "خريد - رسيد مشتري";
  EXPECT_TRUE(title);
}

TEST_F(Paper, PrinterTroubleIsPassedOn) {
  sim::fault::set("OsPrnStart", -3702, 2);  // paper out, also at the retry
  auto r = receipt(TRN_PURCHASE, 0);
  EXPECT_EQ(onlineSrvRecPrintReceipt(&r, TRN_COPY_CUSTOMER), 0);
  UnprintedReversalRecord rev;
  std::memset(&rev, 0, sizeof rev);
  rev.byType = TRN_PURCHASE;
  ASSERT_EQ(onlineSrvRepSaveUnprintReversal(&rev), 1);
  sim::fault::set("OsPrnStart", -3702, 2);
  TrnResponse resp;
  std::memset(&resp, 0, sizeof resp);
  EXPECT_EQ(onlineSrvRepPrintReversal(resp), 0);
  EXPECT_EQ(onlineSrvRepCheckUnprintReversalExistence(), 1);  // kept for the next try
}
