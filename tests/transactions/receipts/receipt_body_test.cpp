// Receipt lines of the normal and the reversal body: the refusal wording per
// copy, titles per type and bill kind, the balance and charge lines, the
// reprint form and the terminal line with and without a card-reader code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "receipt_env.h"
#include "trn_receipt.h"

using namespace rcpt;

namespace {

// Fixture for the body tests; it adds nothing to Env.
class Body : public Env {};

// Zeroes UI_RECP_MAX_LINES lines so every line starts from zero bytes, then asks for the body of
// the given copy. It expects a return of 1 and keeps only the n lines written.
std::vector<Shown> body(const TrnReceiptInfo& r, uint8_t copy) {
  std::vector<RecpLine> lines(UI_RECP_MAX_LINES);
  std::memset(lines.data(), 0, lines.size() * sizeof(RecpLine));
  uint16_t n = 0;
  EXPECT_EQ(onlineSrvRecGenerateBody(&r, copy, lines.data(), &n), 1);
  return shown(lines.data(), n);
}

// Same as body() for the reversal body, which takes no copy argument.
std::vector<Shown> reversalBody(const TrnReceiptInfo& r) {
  std::vector<RecpLine> lines(UI_RECP_MAX_LINES);
  std::memset(lines.data(), 0, lines.size() * sizeof(RecpLine));
  uint16_t n = 0;
  EXPECT_EQ(onlineSrvRecGenerateReversalBody(&r, lines.data(), &n), 1);
  return shown(lines.data(), n);
}

// The lines after the first separator.
std::vector<Shown> afterRule(const std::vector<Shown>& s) {
  // The separator is 27 dashes. With no separator the result is empty, so the tests' size asserts
  // fail before any index is read.
  auto it = std::find_if(s.begin(), s.end(), [](const Shown& x) { return x.text == std::string(27, '-'); });
  return it == s.end() ? std::vector<Shown>{} : std::vector<Shown>(it + 1, s.end());
}

bool hasLine(const std::vector<Shown>& s, const std::string& text) {
  return std::any_of(s.begin(), s.end(), [&](const Shown& x) { return x.text == text; });
}
// rfind at position 0 matches only at the start, so this tests for a prefix.
bool hasLineStarting(const std::vector<Shown>& s, const std::string& text) {
  return std::any_of(s.begin(), s.end(), [&](const Shown& x) { return x.text.rfind(text, 0) == 0; });
}

}  // namespace

// Refusals: the code's text and number in bold, then the failure line; no
// amount. Codes 34, 43, 63 name the reason only on the merchant's copy.
TEST_F(Body, RefusalLinesByCodeAndCopy) {
  // first and second are the two bold lines expected right after the first separator, for the
  // given response code and copy (0 or 1).
  struct Case {
    uint8_t code, copy;
    const char* first;
    const char* second;
  } cases[] = {
      {51, 0, "عدم موجودي کافي-51", "عمليات ناموفق"},
      {51, 1, "عدم موجودي کافي-51", "عمليات ناموفق"},
      {34, 1, "دارنده کارت مظنون به تفلب است-34", "عمليات ناموفق (هشدار)"},
      {34, 0, "عمليات ناموفق-34", "عمليات ناموفق"},
      {43, 1, "کارت مسروقه ميباشد-43", "عمليات ناموفق (هشدار)"},
      {63, 0, "عمليات ناموفق-63", "عمليات ناموفق"},
      {91, 0, "تراکنش ناموفق -91", "عمليات ناموفق"},   // the text's own trailing blank
      {96, 0, " مشکل سيستم مرکزي در سوئيچ psp-96", "عمليات ناموفق"},
      {17, 0, "تراکنش نامعتبر-17", "عمليات ناموفق"},   // not in the table
      {255, 0, "عدم دريافت پاسخ از مرکز", "عمليات ناموفق"},  // no code behind it
  };
  for (const auto& c : cases) {
    // Every case is a purchase; only the response code and the copy change.
    auto tail = afterRule(body(receipt(TRN_PURCHASE, c.code), c.copy));
    ASSERT_GE(tail.size(), 3u) << int(c.code);
    EXPECT_EQ(tail[0].text, c.first) << int(c.code) << " copy " << int(c.copy);
    EXPECT_TRUE(tail[0].bold);
    EXPECT_EQ(tail[1].text, c.second) << int(c.code);
    EXPECT_TRUE(tail[1].bold);
    EXPECT_EQ(tail[2].text, "سريال/ورژن | SN0001/N4X8");  // no amount, no closing rule
    // The success line must not appear anywhere after the separator.
    EXPECT_FALSE(hasLineStarting(tail, "عمليات موفق"));
  }
}

TEST_F(Body, ApprovedPurchaseCustomerCopy) {
  auto s = body(receipt(TRN_PURCHASE, 0), TRN_COPY_CUSTOMER);
  // Nine lines in this exact order; texts() compares only the text, so size and alignment are
  // checked separately below.
  std::vector<std::string> want = {
      "خريد - رسيد مشتري",
      "09:30:05     1403/01/02",
      "شماره ترمينال | 12345678",
      "ملي | 603799**7890",
      "پيگيري/مرجع | 123/402112345678",
      std::string(27, '-'),
      "عمليات موفق | 1,250,000 ريال",
      std::string(27, '-'),
      "سريال/ورژن | SN0001/N4X8",
  };
  EXPECT_EQ(texts(s), want);
  EXPECT_EQ(s[6].size, 24);  // the amount is the large line
  // Alignment 3 for the amount and 2 for the title.
  EXPECT_EQ(s[6].align, 3);
  EXPECT_EQ(s[0].align, 2);
}

TEST_F(Body, MerchantCopyAddsTheSettlementAccount) {
  MultiAccInfo acc;
  std::memset(&acc, 0, sizeof acc);
  std::strcpy(acc.szIban, "IR000000000000000000000001");
  std::strcpy(acc.szAccountText, "ACC-7");
  // The settlement account comes from this file; the checked line shows szAccountText, not the
  // IBAN.
  writeFile("data/ACTMLTACC.DAT", &acc, sizeof acc);
  auto merchant = body(receipt(TRN_PURCHASE, 0), TRN_COPY_MERCHANT);
  EXPECT_EQ(merchant[0].text, "خريد - رسيد پذيرنده");
  EXPECT_TRUE(hasLine(merchant, "حساب تسويه | ACC-7"));
  // The customer copy of the same receipt has no settlement line even though the file is present.
  EXPECT_FALSE(hasLineStarting(body(receipt(TRN_PURCHASE, 0), TRN_COPY_CUSTOMER), "حساب تسويه"));
}

TEST_F(Body, BalanceInquiry) {
  auto r = receipt(TRN_BALANCE, 0);
  // "000000450000" is printed as 450,000: leading zeros go and thousands are separated by commas.
  std::strcpy(r.szResponseAmount, "000000450000");
  auto s = body(r, TRN_COPY_CUSTOMER);
  EXPECT_EQ(s[0].text, "موجودي - رسيد مشتري");
  auto tail = afterRule(s);
  // Four lines after the separator: the fee, the real balance, a second separator and one line
  // after it.
  ASSERT_EQ(tail.size(), 4u);
  EXPECT_EQ(tail[0].text, "کارمزد موجودي 1440ر يال");
  EXPECT_EQ(tail[1].text, "مانده واقعي | 450,000 ريال");
  EXPECT_EQ(tail[2].text, std::string(27, '-'));
  // A withdrawable balance other than zero gets its own line.
  std::strcpy(r.szWithdrawable, "0000300000");
  // A nonzero withdrawable amount is inserted at index 2, ahead of the closing separator.
  tail = afterRule(body(r, TRN_COPY_CUSTOMER));
  EXPECT_EQ(tail[2].text, "مانده قابل برداشت | 300,000 ريال");
  std::strcpy(r.szWithdrawable, "0000000000");
  // An all-zero withdrawable amount adds no line, so the tail stays at four.
  EXPECT_EQ(afterRule(body(r, TRN_COPY_CUSTOMER)).size(), 4u);
  // No reply: the text alone, no code behind it.
  tail = afterRule(body(receipt(TRN_BALANCE, 255), TRN_COPY_CUSTOMER));
  EXPECT_EQ(tail[0].text, "عدم دريافت پاسخ از مرکز");
}

TEST_F(Body, TopUpReprintMasksTheMobileNumber) {
  auto r = receipt(TRN_TOPUP, 0);
  // The mobile number has 11 digits; the reprint below keeps its first four and last four and puts
  // three stars between them.
  std::strcpy(r.szCustomerMobile, "09121234567");
  std::strcpy(r.szOperatorCode, "919");
  auto first = body(r, TRN_COPY_CUSTOMER);
  EXPECT_EQ(first[0].text, "شارژ مستقيم  - رسيد مشتري");
  EXPECT_TRUE(hasLine(first, "همراه اول | 09121234567"));
  EXPECT_TRUE(hasLine(first, "عمليات موفق | شارژ1,250,000 ريال"));
  EXPECT_FALSE(hasLine(first, "چاپ مجدد"));
  r.byReprint = 1;
  auto again = body(r, TRN_COPY_CUSTOMER);
  // On a reprint the title drops the copy suffix, and the reprint marker follows as the second
  // line.
  EXPECT_EQ(again[0].text, "شارژ مستقيم ");  // no copy suffix
  EXPECT_EQ(again[1].text, "چاپ مجدد");
  EXPECT_TRUE(hasLine(again, "همراه اول | 0912***4567"));
}

TEST_F(Body, ChargeVoucherLinesByOperator) {
  struct Case {
    const char* code;
    const char* name;
    const char* usage;
  } cases[] = {
      {"919", "همراه اول", "تا ييد#رمز#*140*"},
      {"935", "ا يرانسل", "تا ييد#رمز*141*"},
      {"920", "را يتل", "تا ييد#رمز*141*"},  // the same as operator 2
      {"4", "تال يا", "تا ييد#رمز*140*"},
      {"7", "", ""},                           // no name, no usage text
  };
  for (const auto& c : cases) {
    auto r = receipt(TRN_CHARGE, 0);
    std::strcpy(r.szOperatorCode, c.code);
    std::strcpy(r.szChargePin, "1234567890123456XXXX");
    // The PIN buffer holds 20 characters, but only wChargePinLen, 16, are printed.
    r.wChargePinLen = 16;
    std::strcpy(r.szChargeSerial, "SER-55");
    auto s = body(r, TRN_COPY_CUSTOMER);
    EXPECT_EQ(s[0].text, std::string("شارژ ") + c.name + " - رسيد مشتري") << c.code;
    EXPECT_TRUE(hasLine(s, "رمز شارژ | 1234567890123456")) << c.code;  // exactly its digit count
    EXPECT_TRUE(hasLine(s, "سريال شارژ | SER-55")) << c.code;
    // Label 535, as the catalogue holds it, with the usage text.
    const bool usage = std::any_of(s.begin(), s.end(), [&](const Shown& x) {
      // Looks for a line ending in " | " plus the usage text. For code 7 the usage is empty, so
      // the test expects no line ending in " | " at all.
      return x.text.size() > std::strlen(c.usage) + 3 &&
             x.text.compare(x.text.size() - std::strlen(c.usage) - 3, std::string::npos, std::string(" | ") + c.usage) == 0;
    });
    EXPECT_EQ(usage, *c.usage != '\0') << c.code;
  }
  // Without a charge PIN: the serial line only.
  auto r = receipt(TRN_CHARGE, 0);
  std::strcpy(r.szOperatorCode, "919");
  auto s = body(r, TRN_COPY_CUSTOMER);
  EXPECT_FALSE(hasLineStarting(s, "رمز شارژ"));
  // The usage texts contain '#', so without a PIN no usage line is printed either.
  EXPECT_FALSE(std::any_of(s.begin(), s.end(), [](const Shown& x) { return x.text.find("#") != std::string::npos; }));
  EXPECT_TRUE(hasLineStarting(s, "سريال شارژ"));
}

// A record read back from a file is taken field by field: an operator code
// that fills its field and runs on into digits to the end of the record is
// read no further than its own five bytes.
TEST_F(Body, OperatorCodeWithoutItsEndIsReadWithinItsField) {
  auto r = receipt(TRN_CHARGE, 0);
  const size_t at = offsetof(TrnReceiptInfo, szOperatorCode);
  // Every byte from szOperatorCode to the end of the record becomes '9', so no string field from
  // there on holds a terminating zero.
  std::memset(reinterpret_cast<char*>(&r) + at, '9', sizeof r - at);
  auto s = body(r, TRN_COPY_CUSTOMER);
  ASSERT_FALSE(s.empty());
  // Only the title's charge prefix is checked; the operator's name is not.
  EXPECT_EQ(s[0].text.rfind("شارژ ", 0), 0u) << s[0].text;
}

TEST_F(Body, OperatorNumbers) {
  EXPECT_EQ(getOperatorCode(919), 1);
  EXPECT_EQ(getOperatorCode(935), 2);
  EXPECT_EQ(getOperatorCode(920), 3);
  EXPECT_EQ(getOperatorCode(4), 4);
  // An unknown code comes back unchanged.
  EXPECT_EQ(getOperatorCode(921), 921);
  char out[TRN_OPERATOR_TEXT_SIZE] = "kept";
  // An unknown operator leaves the output buffer as it was, both for the name and for the
  // description.
  getOperatorName(5, out);
  EXPECT_STREQ(out, "kept");
  setChargeDescription(921, out);
  EXPECT_STREQ(out, "kept");
}

TEST_F(Body, BillPaymentTitleByBillKind) {
  struct Kind {
    char c;
    const char* title;
  } kinds[] = {{'1', "قبض آب"},         {'2', "قبض برق"},        {'3', "قبض گاز"},
               {'4', "قبض تلفن ثابت"},  {'5', "قبض تلفن همراه"}, {'0', "حق بيمه"},
               {'9', "راهنمايي و رانندگي"}, {'6', "پرداخت قبض"},  {'7', "پرداخت قبض"},
               {'8', "پرداخت قبض"}};
  for (const auto& k : kinds) {
    auto r = receipt(TRN_BILL_PAYMENT, 0);
    // The bill id is 13 characters. Its 12th character is the kind: "12345678901" + '2' + '3'
    // gives the electricity title; kinds 6, 7 and 8 fall back to the general payment title.
    std::string id = "12345678901";
    id += k.c;
    id += '3';
    std::strcpy(r.szBillId, id.c_str());
    std::strcpy(r.szPaymentId, "125000160");
    auto s = body(r, TRN_COPY_CUSTOMER);
    EXPECT_EQ(s[0].text, std::string(k.title) + " - رسيد مشتري") << k.c;
    EXPECT_TRUE(hasLine(s, "شناسه قبض | " + id));
    EXPECT_TRUE(hasLine(s, "شناسه پرداخت | 125000160"));
  }
}

TEST_F(Body, TerminalLineWithAndWithoutCardReaderCode) {
  auto s = body(receipt(TRN_PURCHASE, 0), TRN_COPY_CUSTOMER);
  EXPECT_EQ(s[2].text, "شماره ترمينال | 12345678");
  // Changes to sGVar.merchant here hold for the later calls in this test.
  std::strcpy(sGVar.merchant.szCardReaderCode, "CR99");
  s = body(receipt(TRN_PURCHASE, 0), TRN_COPY_CUSTOMER);
  // With a reader code the terminal id and the code share one line, and no separate reader-code
  // line is printed.
  EXPECT_EQ(s[2].text, "کدکارتخوان/پايانه | 12345678/CR99");
  EXPECT_FALSE(hasLineStarting(s, "کد کارتخوان"));
  // No terminal id but a reader code: the terminal line, then the code's own.
  sGVar.merchant.szTerminalId[0] = '\0';
  s = body(receipt(TRN_PURCHASE, 0), TRN_COPY_CUSTOMER);
  // With no terminal id the label stands alone, and the reader code gets its own line.
  EXPECT_EQ(s[2].text, "شماره ترمينال");
  EXPECT_EQ(s[3].text, "کد کارتخوان | CR99");
}

TEST_F(Body, ReferenceLineByWhatIsSet) {
  auto r = receipt(TRN_PURCHASE, 0);
  // STAN 123 and the RRN together give "STAN/RRN"; each alone gives its own label, and with
  // neither set no reference line is printed.
  EXPECT_TRUE(hasLine(body(r, 0), "پيگيري/مرجع | 123/402112345678"));
  r.dwStan = 0;
  EXPECT_TRUE(hasLine(body(r, 0), "مرجع | 402112345678"));
  r.dwStan = 77;
  r.szRrn[0] = '\0';
  EXPECT_TRUE(hasLine(body(r, 0), "پيگيري | 77"));
  r.dwStan = 0;
  auto s = body(r, 0);
  EXPECT_FALSE(hasLineStarting(s, "مرجع"));
  EXPECT_FALSE(hasLineStarting(s, "پيگيري"));
}

TEST_F(Body, ServiceTextOfTheResponseReplacesTheCodeText) {
  auto r = receipt(TRN_PURCHASE, 51);
  std::strcpy(r.szServiceText, "  CARD BLOCKED ");
  // The service text is trimmed at both ends and replaces the table text; "-51" is still appended.
  EXPECT_EQ(afterRule(body(r, 0))[0].text, "CARD BLOCKED-51");
}

TEST_F(Body, ServicesTitledOnTheNormalReceipt) {
  struct Case {
    uint8_t type;
    const char* title;
    bool amount;
  } cases[] = {
      {TRN_SUBSIDY_PURCHASE, "خريد يارانه اي", true},
      {TRN_INTERNET_PACKAGE, "خريد بسته اينترنتي", true},
      {TRN_THIRD_COMPANY, "شرکت سوم", true},
      {TRN_PURCHASE_WITH_ID, "خريدشناسه دار", true},
      {TRN_CUSTMENU_102, "استعلام کدشارژ", false},
      {TRN_BILL_INQUIRY, "پرداخت قبض", false},
  };
  for (const auto& c : cases) {
    auto s = body(receipt(c.type, 0), TRN_COPY_CUSTOMER);
    // Subsidy purchase, internet package, third company and purchase with id print the amount;
    // charge-code inquiry and bill inquiry do not.
    EXPECT_EQ(s[0].text, std::string(c.title) + " - رسيد مشتري") << int(c.type);
    EXPECT_EQ(hasLine(s, "عمليات موفق | 1,250,000 ريال"), c.amount) << int(c.type);
  }
}

TEST_F(Body, ReversalBody) {
  auto r = receipt(TRN_PURCHASE, 255);
  r.szRrn[0] = '\0';
  std::strcpy(sGVar.merchant.szCardReaderCode, "CR99");
  // Code 255 with no RRN and reader code CR99 gives exactly these nine lines. Unlike the normal
  // body, it has a merchant number line and a separate reader-code line.
  auto s = texts(reversalBody(r));
  std::vector<std::string> want = {
      "خريد*تراکنش ناموفق*رسيد مشتري",
      "09:30:05     1403/01/02",
      "شماره ترمينال | 12345678",
      "شماره پذيرنده | 123456789",
      "ملي | 603799**7890",
      "کد کارتخوان | CR99",
      "پيگيري | 123",
      "عدم دريافت پاسخ از مرکز",  // nothing stored: the code's text
      "سريال/ورژن | SN0001/N4X8",
  };
  EXPECT_EQ(s, want);
  // A code between 1 and 254 adds the error line.
  r.byResponseCode = 91;
  s = texts(reversalBody(r));
  // The error line may appear anywhere in the body.
  EXPECT_NE(std::find(s.begin(), s.end(), "تراکنش ناموفق | خطا ي  91"), s.end());
}
