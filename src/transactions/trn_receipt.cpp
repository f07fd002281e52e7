// Receipt lines of a finished transaction and the printing of a receipt.
#include "trn_receipt.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banknames.h"
#include "cfg_file.h"
#include "cfg_records.h"
#include "codepage.h"
#include "dmg_basic.h"
#include "dmg_file.h"
#include "formatting.h"
#include "settings.h"
#include "strhelp.h"
#include "trn_field_copy.h"
#include "trn_files.h"
#include "trn_receipt_texts.h"
#include "trn_screen_receipt.h"
#include "trn_store_forward.h"
#include "ui_msg.h"

using namespace trn::text;
using trnfiles::fieldText;
using trnfiles::trimmed;

namespace {

// Alignment values handed unchanged to the uiRecp line setters; Block::text defaults to kCentred,
// while labelled and pair default to kRight.
constexpr uint8_t kCentred = 2, kRight = 3;
// kSize is the text size of every ordinary line; kAmountSize is used only for the approved amount,
// ledger balance and withdrawable lines.
constexpr uint8_t kSize = 20, kAmountSize = 24;
// Passed as the line flags of the refusal text and the failure line so that those two lines stand
// out.
constexpr uint32_t kBold = 1;

// Logo passed to uiRecpPrintReceipt; it is not used when the terminal has no printer and the
// receipt is shown on screen instead.
constexpr char kLogoFile[] = "data\\shp.bmp";
// Settings key read by supportPhone; when the read fails, the number is empty and the phone line
// of a reversal body ends in a bare space.
constexpr char kSupportPhoneKey[] = "receipt:support_phone";
// Printed verbatim after the fee label on an approved balance receipt, followed by kFeeRial; it
// does not go through formattedAmount.
constexpr char kBalanceFee[] = "1440";
// Hours printed in the refund notice of a reversal body, which appears only when an advice exists.
constexpr char kNoticeHours[] = "72";

// Holds one response code with separate merchant and customer texts; in the table only codes 34,
// 43 and 63 differ between the two copies.
struct ResponseText {
  uint8_t code;
  const char* merchant;
  const char* customer;
};
// Searched linearly by onlineSrvRecGetResponseCodeMsg; a code not listed here is printed as
// kRcUnknown.
constexpr ResponseText kResponseTexts[] = {
    {0, kRc0, kRc0},     {2, kRc2, kRc2},     {3, kRc3, kRc3},     {5, kRc5, kRc5},
    {9, kRc9, kRc9},     {12, kRc12, kRc12},  {13, kRc13, kRc13},  {19, kRc19, kRc19},
    {25, kRc25, kRc25},  {31, kRc31, kRc31},  {32, kRc32, kRc32},  {33, kRc33, kRc33},
    {34, kRc34, kRc34Customer},               {43, kRc43, kRc43Customer},
    {48, kRc48, kRc48},  {51, kRc51, kRc51},  {55, kRc55, kRc55},  {61, kRc61, kRc61},
    {63, kRc63, kRc63Customer},               {65, kRc65, kRc65},  {75, kRc75, kRc75},
    {76, kRc76, kRc76},  {77, kRc77, kRc77},  {78, kRc78, kRc78},  {79, kRc79, kRc79},
    {84, kRc84, kRc84},  {85, kRc85, kRc85},  {89, kRc89, kRc89},  {91, kRc91, kRc91},
    {94, kRc94, kRc94},  {96, kRc96, kRc96},  {255, kRc255, kRc255},
};

// Refusals the customer's copy words only as a failure.
constexpr uint8_t kDoubtfulCodes[] = {34, 43, 63};

// Maps a prefix number to an operator number for getOperatorCode; a number not listed passes
// through unchanged, so 935 becomes 2 while 4 stays 4.
struct OperatorPrefix {
  int prefix;
  int number;
};
constexpr OperatorPrefix kOperatorPrefixes[] = {{919, 1}, {935, 2}, {920, 3}};

// Name and top-up usage text by operator number; operators 2 and 3 share kUsage2.
struct Operator {
  int number;
  const char* name;
  const char* usage;
};
constexpr Operator kOperators[] = {
    {1, kOperator1, kUsage1}, {2, kOperator2, kUsage2}, {3, kOperator3, kUsage2}, {4, kOperator4, kUsage4}};

// Bill kind by the second-to-last character of the bill id.
struct BillKind {
  char c;
  uint32_t label;
};
// Example: a bill id ending in "15" has '1' second to last and gets label id 7; one ending in "65"
// matches no row and gets kBillOther.
constexpr BillKind kBillKinds[] = {{'1', 7}, {'2', 8}, {'3', 9}, {'4', 10}, {'5', 11}, {'0', 59}, {'9', 61}};

// The first words of a receipt's title, per type, on the normal and on the
// reversal body.
enum class Title : uint8_t { None, Text, BillKind, Charge, InternetPackage };
// A type lists the title kind for each body; TRN_BILL_INQUIRY has None on reversal, so its
// reversal title starts directly with kFailedMark.
struct TypeTitle {
  uint8_t type;
  Title normal;
  Title reversal;
  const char* text;
};
// A type missing from this table gets an empty title on both bodies.
constexpr TypeTitle kTitles[] = {
    {TRN_BALANCE, Title::Text, Title::Text, kTitleBalance},
    {TRN_PURCHASE, Title::Text, Title::Text, kTitlePurchase},
    {TRN_TOPUP, Title::Text, Title::Text, kTitleTopup},
    {TRN_BILL_PAYMENT, Title::BillKind, Title::BillKind, nullptr},
    {TRN_BILL_INQUIRY, Title::BillKind, Title::None, nullptr},
    {TRN_CHARGE, Title::Charge, Title::Charge, nullptr},
    {TRN_SUBSIDY_PURCHASE, Title::Text, Title::Text, kTitleSubsidy},
    // The services below are titled on the normal receipt as on the
    // reversal receipt, so a paper receipt always says what was bought.
    {TRN_INTERNET_PACKAGE, Title::InternetPackage, Title::InternetPackage, nullptr},
    {TRN_THIRD_COMPANY, Title::Text, Title::Text, kTitleThirdCompany},
    {TRN_CUSTMENU_102, Title::Text, Title::Text, kTitleChargeInquiry},
    {TRN_PURCHASE_WITH_ID, Title::Text, Title::Text, kTitlePurchaseWithId},
};

// Types whose approved receipt carries the amount, and those that also
// close the body with a separator.
constexpr uint8_t kAmountTypes[] = {TRN_PURCHASE,         TRN_TOPUP,           TRN_BILL_PAYMENT,    TRN_CHARGE,
                                    TRN_SUBSIDY_PURCHASE, TRN_INTERNET_PACKAGE, TRN_THIRD_COMPANY, TRN_PURCHASE_WITH_ID};
// TRN_BALANCE closes with a separator but carries no amount line; both lists are consulted only
// for approved receipts.
constexpr uint8_t kClosingRuleTypes[] = {TRN_BALANCE, TRN_PURCHASE, TRN_TOPUP, TRN_BILL_PAYMENT, TRN_CHARGE,
                                         TRN_SUBSIDY_PURCHASE};

// Linear membership test over a small fixed array, shared by the type lists and the response-code
// lists.
template <size_t N>
bool isOneOf(uint8_t v, const uint8_t (&set)[N]) {
  for (uint8_t s : set)
    if (s == v) return true;
  return false;
}

// Fetches the UI message text into a zeroed buffer; the returned string stops at its first NUL.
std::string label(uint32_t id) {
  char text[UI_LABEL_SIZE] = {};
  uiMsgGetMessage(static_cast<UiMsgId>(id), 0, text);
  return text;
}

// Formatting is done by utlFormatAmountSring into a zeroed 64-byte buffer.
std::string formattedAmount(const std::string& amount) {
  char out[64] = {};
  utlFormatAmountSring(amount.c_str(), out);
  return out;
}

// Formatted amount, a space, then the rials label, for example "1,000 " followed by the label
// text.
std::string amountWithCurrency(const std::string& amount) {
  return formattedAmount(amount) + " " + label(UI_LABEL_RIALS);
}

// Bank name looked up from the masked card number; it is empty when getBankName writes nothing.
std::string bankName(const char* maskedPan) {
  char name[kBankNameMax + 1] = {};
  getBankName(maskedPan, name);
  return name;
}

// The operator number of a record's code field, read within the field: a
// record read back from a file need not end its texts.
int operatorNumber(const TrnReceiptInfo& r) { return std::atoi(fieldText(r.szOperatorCode).c_str()); }

// Empty when the operator number is unknown, because getOperatorName then leaves the zeroed buffer
// untouched.
std::string operatorName(const TrnReceiptInfo& r) {
  char out[TRN_OPERATOR_TEXT_SIZE] = {};
  getOperatorName(operatorNumber(r), out);
  return out;
}

// Reads the id only within its field; an id shorter than two characters or an unmatched character
// gives kBillOther.
std::string billKind(const TrnReceiptInfo& r) {
  const size_t len = strnlen(r.szBillId, sizeof r.szBillId);
  if (len >= 2)
    for (const auto& k : kBillKinds)
      if (k.c == r.szBillId[len - 2]) return label(k.label);
  return kBillOther;
}

// The first row whose type matches decides the title; the switch returns on every Title value.
std::string titleWords(const TrnReceiptInfo& r, bool reversal) {
  for (const auto& t : kTitles) {
    if (t.type != r.byType) continue;
    switch (reversal ? t.reversal : t.normal) {
      case Title::None:
        return std::string();
      case Title::Text:
        return t.text;
      case Title::BillKind:
        return billKind(r);
      case Title::Charge:
        return std::string(kTitleChargePrefix) + operatorName(r);
      case Title::InternetPackage:
        return label(UI_LABEL_BUY_INTERNET_PACKAGE);
    }
  }
  return std::string();
}

// Appends lines to a receipt block.
class Block {
 public:
  // Each added line is written to lines_[n_] and counted; the caller's array must have room for
  // every line a body adds.
  explicit Block(RecpLine* lines) : lines_(lines) {}
  // A line of one text (or a label id with its value).
  void text(const std::string& value, uint8_t align = kCentred, uint32_t flags = 0, uint8_t size = kSize) {
    // Label id 0 makes the value the whole line.
    uiRecpSetRecLine(0, value.c_str(), align, size, flags, next());
  }
  void labelled(uint32_t id, const std::string& value, uint8_t align = kRight) {
    uiRecpSetRecLine(id, value.c_str(), align, kSize, 0, next());
  }
  // A literal label and its value side by side.
  void pair(const std::string& left, const std::string& value, uint8_t align = kRight, uint8_t size = kSize) {
    // Both setters fill the same line: the value first, then the left text through
    // uiRecpSetRecLine2.
    RecpLine* l = next();
    uiRecpSetRecLine(0, value.c_str(), align, size, 0, l);
    uiRecpSetRecLine2(left.c_str(), "", align, size, 0, l);
  }
  void dateTime(const TrnReceiptInfo& r) {
    const std::string date = fieldText(r.szDate), time = fieldText(r.szTime);
    uiRecpSetDateTimeLine(date.c_str(), time.c_str(), next());
  }
  // One line of "serial/version", both read from the terminal, ending every body.
  void serialVersion() {
    char serial[DMG_SERIAL_SIZE] = {}, version[8] = {};
    dmgBasic_GetTerminalSerialNumber(serial);
    dmgBasic_GetAppVersion(version);
    labelled(UI_LABEL_SERIAL_VERSION, std::string(serial) + "/" + version);
  }
  // Always returns 1, which the generators pass on as their result; count may be null.
  int done(uint16_t* count) const {
    if (count) *count = n_;
    return 1;
  }

 private:
  RecpLine* next() { return &lines_[n_++]; }
  RecpLine* lines_;
  uint16_t n_ = 0;
};

// The reader code is trimmed, but the terminal id is used as stored.
std::string cardReaderCode() { return trimmed(fieldText(sGVar.merchant.szCardReaderCode)); }
std::string terminalId() { return fieldText(sGVar.merchant.szTerminalId); }

// Empty when the active account record cannot be read.
std::string activeAccountText() {
  MultiAccInfo acc;
  if (!cfgFile_ReadActiveMultiAccInfo(&acc)) return std::string();
  return fieldText(acc.szAccountText);
}

std::string supportPhone() {
  char phone[64] = {};
  if (SettingsGetString(kSupportPhoneKey, phone, sizeof phone) < 0) phone[0] = '\0';
  return phone;
}

// A service text carried in the record takes precedence over the response-code table.
std::string decodedResponse(const TrnReceiptInfo& r, uint8_t copy) {
  char text[TRN_RESPONSE_TEXT_SIZE] = {};
  onlineSrvRecDecodeResponseCodeMsg(&r, text, copy);
  return text;
}

// The lines of a receipt, shown or printed.
uint8_t showOrPrint(const std::vector<RecpLine>& lines, uint16_t count) {
  // Without a printer, the lines are shown on screen and 1 is returned; otherwise the result is
  // the printer call's.
  if (dmgBasic_NotSupportPrinter() == 1) {
    onlineSrvDisplayReceipt(lines.data(), count);
    return 1;
  }
  return uiRecpPrintReceipt(kLogoFile, count, lines.data());
}

// Header, the chosen body and the footer into one zeroed array.
uint8_t buildAndPrint(const TrnReceiptInfo& given, bool reversal, uint8_t copy) {
  // The record may come back from a file (last receipt, last ten purchases,
  // unprinted reversal): only the masked form of its card number is used,
  // whatever the file holds.
  TrnReceiptInfo r = given;
  trnfiles::maskedPan(r.szMaskedPan, given.szMaskedPan);
  // All lines start zeroed; header, body and footer each report their own count, and total is the
  // offset at which the next part starts.
  std::vector<RecpLine> lines(UI_RECP_MAX_LINES);
  std::memset(lines.data(), 0, lines.size() * sizeof(RecpLine));
  uint16_t total = 0, n = 0;
  onlineSrvRecGenerateHeader(&r, &lines[total], &n);
  total += n;
  if (reversal)
    onlineSrvRecGenerateReversalBody(&r, &lines[total], &n);
  else
    onlineSrvRecGenerateBody(&r, copy, &lines[total], &n);
  total += n;
  onlineSrvRecGenerateFooter(&lines[total], &n);
  total += n;
  // Cleansed only after every part has read the record.
  OPENSSL_cleanse(&r, sizeof r);  // the copy holds a voucher PIN
  return showOrPrint(lines, total);
}

}  // namespace

extern "C" {

uint8_t onlineSrvRecPrintReceipt(const TrnReceiptInfo* info, uint8_t copy) {
  if (!info) return 0;
  // The reversal body is chosen only when onlineSrvIfConfirmTrns returns 2 and the record is not a
  // reprint (byReprint 1).
  const bool reversal = onlineSrvIfConfirmTrns() == 2 && info->byReprint != 1;
  return buildAndPrint(*info, reversal, copy);
}

uint8_t onlineSrvRecPrintReversal(const UnprintedReversalRecord* record, TrnResponse response) {
  if (!record) return 0;
  TrnReceiptInfo r;
  // Only type, card number, date, time and trace are carried over; reference, amount and texts
  // stay empty. A zero response code leaves the memset zero in place.
  std::memset(&r, 0, sizeof r);
  r.byType = record->byType;
  trnfiles::copyField(r.szMaskedPan, record->szMaskedPan);
  trnfiles::copyField(r.szDate, record->szDate);
  trnfiles::copyField(r.szTime, record->szTime);
  r.dwStan = record->dwStan;
  if (response.byResponseCode != 0) r.byResponseCode = response.byResponseCode;
  return buildAndPrint(r, true, TRN_COPY_CUSTOMER);
}

// One line: the shop name beside the trimmed second merchant line, centred.
int onlineSrvRecGenerateHeader(const TrnReceiptInfo*, RecpLine* lines, uint16_t* count) {
  Block b(lines);
  b.pair(trnfiles::shopName(), trimmed(fieldText(sGVar.merchant.szMerchantLine2)), kCentred);
  return b.done(count);
}

int onlineSrvRecGenerateBody(const TrnReceiptInfo* info, uint8_t copy, RecpLine* lines, uint16_t* count) {
  Block b(lines);
  if (!info) return b.done(count);
  const TrnReceiptInfo& r = *info;
  const uint8_t type = r.byType, code = r.byResponseCode;
  const bool reprint = r.byReprint != 0;

  // A reprint omits the separator and copy word from the title and adds a kReprint line instead.
  std::string title = titleWords(r, false);
  if (!reprint) {
    title += kTitleSeparator;
    if (copy == TRN_COPY_CUSTOMER) title += kCopyCustomer;
    if (copy == TRN_COPY_MERCHANT) title += kCopyMerchant;
  }
  b.text(title);
  if (reprint) b.text(kReprint);
  b.dateTime(r);

  const std::string terminal = terminalId(), reader = cardReaderCode();
  // With both present they share one line, for example "12345678/ABC"; otherwise the terminal line
  // is always printed and the reader line only when the reader code is non-empty.
  if (!terminal.empty() && !reader.empty()) {
    b.labelled(UI_LABEL_CARD_READER_TERMINAL_CODE, terminal + "/" + reader);
  } else {
    b.labelled(UI_LABEL_RECEIPT_TERMINAL_NUMBER, terminal);
    if (!reader.empty()) b.labelled(UI_LABEL_CARD_READER_CODE, reader);
  }
  b.pair(bankName(r.szMaskedPan), fieldText(r.szMaskedPan));
  // The settlement account appears only on the merchant copy, and only when the active-account
  // file is not empty.
  if (copy == TRN_COPY_MERCHANT && dmgFile_GetSize(CFG_FILE_ACTIVE_ACCOUNT) > 0)
    b.labelled(UI_LABEL_SETTLEMENT_ACCOUNT, activeAccountText());
  if (type == TRN_BILL_PAYMENT) {
    b.labelled(UI_LABEL_RECEIPT_BILL_ID, fieldText(r.szBillId));
    b.labelled(UI_LABEL_RECEIPT_PAYMENT_ID, fieldText(r.szPaymentId));
  }
  if (type == TRN_TOPUP) {
    std::string mobile = trimmed(fieldText(r.szCustomerMobile));
    // The mobile number is masked only on a reprint.
    if (reprint && !mobile.empty()) {
      char masked[16] = {};
      FormatMobileNo(mobile.c_str(), masked);
      mobile = masked;
    }
    b.pair(operatorName(r), mobile);
  }
  const std::string rrn = fieldText(r.szRrn);
  // Trace 123 with reference "456" prints "123/456"; a missing part selects the single-value
  // label, and when both are missing the line is skipped.
  if (!rrn.empty() && r.dwStan != 0)
    b.labelled(UI_LABEL_TRACE_REFERENCE, std::to_string(r.dwStan) + "/" + rrn);
  else if (!rrn.empty())
    b.labelled(UI_LABEL_REFERENCE, rrn);
  else if (r.dwStan != 0)
    b.labelled(UI_LABEL_TRACE, std::to_string(r.dwStan));
  if (type == TRN_CHARGE && code == 0) {
    // The PIN is cut to its stored length; the usage line is added only when a PIN is present.
    const std::string pin = fieldText(r.szChargePin).substr(0, r.wChargePinLen);
    if (!pin.empty()) b.labelled(UI_LABEL_VOUCHER_PIN, pin);
    b.labelled(UI_LABEL_VOUCHER_SERIAL, fieldText(r.szChargeSerial));
    if (!pin.empty()) {
      char usage[TRN_OPERATOR_TEXT_SIZE] = {};
      setChargeDescription(operatorNumber(r), usage);
      b.labelled(UI_LABEL_TOP_UP_METHOD, usage);
    }
  }
  b.text(kSeparator);

  if (code != 0) {
    std::string refusal = decodedResponse(r, copy);
    // A refusal with code 51 reads "text-51"; TRN_RC_NO_REPLY gets no number.
    if (code != TRN_RC_NO_REPLY) refusal += "-" + std::to_string(code);
    b.text(refusal, kCentred, kBold);
    // The warning text goes only on the merchant copy of codes 34, 43 and 63.
    const bool warn = copy == TRN_COPY_MERCHANT && isOneOf(code, kDoubtfulCodes);
    b.text(warn ? kFailedWarning : kFailed, kCentred, kBold);
  } else {
    if (type == TRN_BALANCE) b.text(label(UI_LABEL_BALANCE_FEE) + " " + kBalanceFee + kFeeRial);
    if (isOneOf(type, kAmountTypes)) {
      std::string amount = amountWithCurrency(fieldText(r.szAmount));
      // Top-up and charge amounts are prefixed with kChargeWord.
      if (type == TRN_TOPUP || type == TRN_CHARGE) amount = kChargeWord + amount;
      b.pair(kRc0, amount, kRight, kAmountSize);
    }
    if (type == TRN_BALANCE) {
      // The buffers are one byte longer than the fields; an empty field leaves them empty because
      // getBalanceAmount then writes nothing.
      char ledger[sizeof r.szResponseAmount + 1] = {};
      getBalanceAmount(fieldText(r.szResponseAmount).c_str(), ledger);
      b.pair(kLedgerBalance, amountWithCurrency(ledger), kRight, kAmountSize);
      char withdrawable[sizeof r.szWithdrawable + 1] = {};
      getBalanceAmount(fieldText(r.szWithdrawable).c_str(), withdrawable);
      // An empty or all-zero withdrawable amount parses as 0, so its line is left out.
      if (std::strtoull(withdrawable, nullptr, 10) != 0)
        b.pair(kWithdrawable, amountWithCurrency(withdrawable), kRight, kAmountSize);
    }
    if (isOneOf(type, kClosingRuleTypes)) b.text(kSeparator);
  }
  b.serialVersion();
  return b.done(count);
}

int onlineSrvRecGenerateReversalBody(const TrnReceiptInfo* info, RecpLine* lines, uint16_t* count) {
  Block b(lines);
  if (!info) return b.done(count);
  const TrnReceiptInfo& r = *info;
  // The reversal body is always worded for the customer copy.
  b.text(titleWords(r, true) + kFailedMark + kCopyCustomer);
  b.dateTime(r);
  b.labelled(UI_LABEL_RECEIPT_TERMINAL_NUMBER, terminalId());
  std::string merchant = fieldText(sGVar.merchant.szMerchantId);
  // Leading zeros are dropped: "000123" becomes "123", and an id of only zeros becomes empty.
  merchant.erase(0, merchant.find_first_not_of('0') == std::string::npos ? merchant.size()
                                                                          : merchant.find_first_not_of('0'));
  b.labelled(UI_LABEL_RECEIPT_MERCHANT_NUMBER, merchant);
  b.pair(bankName(r.szMaskedPan), fieldText(r.szMaskedPan));
  const std::string reader = cardReaderCode();
  if (!reader.empty()) b.labelled(UI_LABEL_CARD_READER_CODE, reader);
  if (r.dwStan != 0) b.labelled(UI_LABEL_TRACE, std::to_string(r.dwStan));
  // Codes 0 and 255 print no error line.
  if (r.byResponseCode >= 1 && r.byResponseCode <= 254)
    b.labelled(UI_LABEL_TRANSACTION_FAILED, std::string(kErrorPrefix) + " " + std::to_string(r.byResponseCode));
  // When an advice exists, a refund notice with the support phone replaces the decoded response
  // text.
  if (onlineSrvTrnCheckAdviceExistence()) {
    b.text(label(UI_LABEL_IF_DEBITED_AMOUNT_WITHIN));
    b.text(trimmed(std::string(kNoticeHours) + " " + label(UI_LABEL_HOURS_REFUNDED_TO_ACCOUNT)));
    b.text(label(UI_LABEL_OTHERWISE_TO_FOLLOW_UP));
    b.text(label(UI_LABEL_AT_PHONE_NUMBER) + " " + supportPhone());
    b.text(label(UI_LABEL_PLEASE_CALL));
  } else {
    b.text(decodedResponse(r, TRN_COPY_CUSTOMER), kCentred, kBold);
  }
  b.serialVersion();
  return b.done(count);
}

// The footer adds no lines; it only reports a count of 0.
int onlineSrvRecGenerateFooter(RecpLine*, uint16_t* count) {
  if (count) *count = 0;
  return 1;
}

// Any match overwrites text, so the last row with this code wins; snprintf cuts the text to
// TRN_RESPONSE_TEXT_SIZE.
void onlineSrvRecGetResponseCodeMsg(uint8_t code, uint8_t copy, char* out) {
  if (!out) return;
  const char* text = kRcUnknown;
  for (const auto& t : kResponseTexts)
    if (t.code == code) text = copy == TRN_COPY_CUSTOMER ? t.customer : t.merchant;
  std::snprintf(out, TRN_RESPONSE_TEXT_SIZE, "%s", text);
}

void onlineSrvRecDecodeResponseCodeMsg(const TrnReceiptInfo* info, char* out, uint8_t copy) {
  if (!info || !out) return;
  const std::string service = trimmed(fieldText(info->szServiceText));
  if (!service.empty())
    std::snprintf(out, TRN_RESPONSE_TEXT_SIZE, "%s", service.c_str());
  else
    onlineSrvRecGetResponseCodeMsg(info->byResponseCode, copy, out);
}

// Only code 0 counts as success.
int onlineSrvRecIfSuccessTrn(uint8_t code) { return code == 0 ? 1 : 0; }

// Flag 1 always gives 0; otherwise 1 only for the listed codes.
int onlineSrvRecPrintReverseMsg(uint8_t code, uint8_t flag) {
  constexpr uint8_t kReverseCodes[] = {1, 2, 3, 5, 57, 58, 83, 91};
  if (flag == 1) return 0;
  return isOneOf(code, kReverseCodes) ? 1 : 0;
}

// A listed prefix gives its operator number; any other value is returned as it is.
int getOperatorCode(int number) {
  for (const auto& p : kOperatorPrefixes)
    if (p.prefix == number) return p.number;
  return number;
}

// When no operator matches, out is left untouched.
void getOperatorName(int number, char* out) {
  if (!out) return;
  const int n = getOperatorCode(number);
  for (const auto& o : kOperators)
    if (o.number == n) std::snprintf(out, TRN_OPERATOR_TEXT_SIZE, "%s", o.name);
}

// Same lookup as getOperatorName, but it writes the usage text instead of the name.
void setChargeDescription(int number, char* out) {
  if (!out) return;
  const int n = getOperatorCode(number);
  for (const auto& o : kOperators)
    if (o.number == n) std::snprintf(out, TRN_OPERATOR_TEXT_SIZE, "%s", o.usage);
}

// Strips leading zeros in place-safe fashion with memmove, so out may be amount itself; "000"
// becomes "", and an empty input leaves out unchanged.
void getBalanceAmount(const char* amount, char* out) {
  if (!amount || !out || amount[0] == '\0') return;
  while (*amount == '0') ++amount;
  std::memmove(out, amount, std::strlen(amount) + 1);
}

}  // extern "C"
