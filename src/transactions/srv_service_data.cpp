// Service data of a card transaction: operator tables for charge vouchers and
// top-ups, bill id entry with its checks, mobile-number confirmation and the
// small entry pages shared by the service screens.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cfg_records.h"
#include "dmg_keypad.h"
#include "formatting.h"
#include "srv_data_entry.h"
#include "ui_keypad.h"
#include "ui_msg.h"

namespace {

// Product codes by operator (first, second, third mobile operator).
constexpr const char* kProductCodes[] = {"919", "935", "920"};

// One voucher row: its amount text in rials and the charge kind code sent with it.
struct Voucher {
  const char* amount;
  const char* kind;
};

// Voucher amounts in rials and charge kind codes by operator and menu choice.
constexpr Voucher kVoucherFirst[] = {
    {"50000", "2"}, {"100000", "1"}, {"200000", "3"}, {"500000", "6"}, {"1000000", "7"}};
constexpr Voucher kVoucherSecond[] = {{"50000", "1"}, {"100000", "2"}, {"200000", "7"}};
constexpr Voucher kVoucherThird[] = {
    {"20000", "2"}, {"50000", "5"}, {"100000", "6"}, {"200000", "7"}, {"500000", "8"}};

// A table with its row count, so chargeAmount can bound the menu choice; kVouchers is indexed by
// operator in the order of kProductCodes.
struct VoucherList {
  const Voucher* rows;
  int count;
};
constexpr VoucherList kVouchers[] = {
    {kVoucherFirst, static_cast<int>(std::size(kVoucherFirst))},
    {kVoucherSecond, static_cast<int>(std::size(kVoucherSecond))},
    {kVoucherThird, static_cast<int>(std::size(kVoucherThird))},
};

// Top-up amounts in rials by menu choice: the first operator has one list;
// the others one for the normal kind ("01") and one for the special ("02").
constexpr const char* kTopupFirst[] = {"50000", "100000", "200000", "500000", "1000000"};
// Operators 1 and 2 use this list for any top-up kind other than "02".
constexpr const char* kTopupNormal[] = {"10000", "20000", "50000", "100000", "200000", "500000", "1000000"};
constexpr const char* kTopupSpecial[] = {"50000", "100000", "200000"};

struct AmountList {
  const char* const* rows;
  int count;
};
// Deduces the row count from the array, so kTopupSpecial gives a count of 3.
template <size_t N>
constexpr AmountList amounts(const char* const (&rows)[N]) {
  return {rows, static_cast<int>(N)};
}

// Compared over 3 bytes, so the terminator must match too: "02" is special, "021" is not.
constexpr char kTopupKindSpecial[] = "02";

// Every per-operator table is indexed by op, so this one check bounds all of them to 0, 1 and 2.
bool validOperator(int op) { return op >= 0 && op < static_cast<int>(std::size(kProductCodes)); }

// Truncates to N - 1 characters and always terminates; a null source gives an empty field, which
// is what productCode's nullptr becomes.
template <size_t N>
void copyField(char (&dst)[N], const char* src) {
  std::snprintf(dst, N, "%s", src ? src : "");
}

// Message ids of the bill pages.
constexpr uint32_t kBillPageMs = 20000, kEntryErrorMs = 5000;
constexpr uint8_t kBillIdMin = 5, kBillIdMax = 13, kPaymentIdMin = 4, kPaymentIdMax = 13;

// The bill id page until its check digit holds: 1, or 0 when left.
int enterBillId(TrnRequest* req) {
  // Each try clears the field so the page starts empty. The key tone stays on through that try's
  // error box and is restored before the next page.
  for (;;) {
    req->szBillId[0] = '\0';
    srv::KeySoundForPage sound;
    if (uiKeyPadInputnumPage(req->szBillId, UI_LABEL_BILL_PAYMENT, UI_LABEL_BILL_ID, kBillIdMin, kBillIdMax,
                             kBillPageMs) != UI_PAGE_OK)
      return 0;
    // Only leaving the page ends the loop with 0; a wrong check digit shows the box and asks
    // again.
    if (onlineSrvControlBillIdCheckDigit1(req->szBillId)) return 1;
    uiDisplayShowMessageWithID(UI_BOX_BILL_ID_WRONG, UI_WAIT_ENTER_ESC, kEntryErrorMs);
  }
}

// The payment id page until the id without its last digit passes the check.
int enterPaymentId(TrnRequest* req) {
  for (;;) {
    req->szPaymentId[0] = '\0';
    srv::KeySoundForPage sound;
    if (uiKeyPadInputnumPage(req->szPaymentId, UI_LABEL_BILL_PAYMENT, UI_LABEL_PAYMENT_ID, kPaymentIdMin, kPaymentIdMax,
                             kBillPageMs) != UI_PAGE_OK)
      return 0;
    // The check runs on a copy, so the request keeps the full id. For "12345678", "1234567" is
    // checked, with 7 as the check digit of "123456".
    char own[sizeof req->szPaymentId];
    copyField(own, req->szPaymentId);
    size_t len = std::strlen(own);
    if (len > 0) own[len - 1] = '\0';
    if (onlineSrvControlBillIdCheckDigit1(own)) return 1;
    uiDisplayShowMessageWithID(UI_BOX_PAYMENT_ID_WRONG, UI_WAIT_ENTER, kEntryErrorMs);
  }
}

}  // namespace

namespace srv {

// Operator first, then choice; on false the outputs are left untouched.
bool chargeAmount(int choice, int op, const char** amount, const char** kind) {
  if (!validOperator(op)) return false;
  const VoucherList& l = kVouchers[op];
  if (choice < 0 || choice >= l.count) return false;
  *amount = l.rows[choice].amount;
  *kind = l.rows[choice].kind;
  return true;
}

bool topupAmount(int choice, int op, const char* topupKind, const char** amount) {
  if (!validOperator(op)) return false;
  // The kind matters only for operators 1 and 2; operator 0 has one list whatever the kind.
  bool special = topupKind && std::strncmp(topupKind, kTopupKindSpecial, 3) == 0;
  AmountList l = op == 0 ? amounts(kTopupFirst) : special ? amounts(kTopupSpecial) : amounts(kTopupNormal);
  if (choice < 0 || choice >= l.count) return false;
  *amount = l.rows[choice];
  return true;
}

const char* productCode(int op) { return validOperator(op) ? kProductCodes[op] : nullptr; }

// switched_ records whether this object turned the tone on, so the destructor turns off only what
// it turned on.
KeySoundForPage::KeySoundForPage() : switched_(sGVar.terminal.byKeypadSound == 0) {
  if (switched_) dmgKeypad_SoundOn();
}

KeySoundForPage::~KeySoundForPage() {
  if (switched_) dmgKeypad_SoundOff();
}

// The buffer is cleared before the lookup and again when it fails, so callers always get
// terminated text.
const char* label(int32_t id, char* out) {
  out[0] = '\0';
  if (uiMsgGetMessage(id, 0, out) != 0) out[0] = '\0';
  return out;
}

void amountWithCurrency(const char* amount, char* out, size_t size) {
  char grouped[64] = "";
  char rial[32];
  utlFormatAmountSring(amount ? amount : "", grouped);
  std::snprintf(out, size, "%s %s", grouped, label(UI_LABEL_RIALS, rial));
}

// Each line is cut to its MsgRecord field; callers compare the result with UI_MSG_ENTER.
int showFourLines(const char* title, const char* line1, const char* line2, const char* line3, uint8_t mode,
                  uint32_t timeoutMs) {
  MsgRecord rec{};
  std::snprintf(rec.title, sizeof rec.title, "%s", title);
  std::snprintf(rec.line1, sizeof rec.line1, "%s", line1);
  std::snprintf(rec.line2, sizeof rec.line2, "%s", line2);
  std::snprintf(rec.line3, sizeof rec.line3, "%s", line3);
  return uiDisplayShowMessage(&rec, mode, timeoutMs);
}

}  // namespace srv

extern "C" {

// An operator outside 0 to 2 clears amount, kind and product code alike.
void setChargeInfo(int choice, int op, TrnRequest* req) {
  switch (op) {
    case 0: setMCIInfo(choice, op, req); break;
    case 1: setIrancellInfo(choice, op, req); break;
    case 2: setRightelInfo(choice, op, req); break;
    default:
      req->szAmount[0] = '\0';
      req->szChargeKind[0] = '\0';
      req->szProductCode[0] = '\0';
      break;
  }
}

// The three operators share one table; each entry point fixes its operator.
static void setVoucher(int choice, int op, TrnRequest* req) {
  // The product code is written before the choice is checked, so a bad choice still leaves it set.
  copyField(req->szProductCode, srv::productCode(op));
  const char* amount = nullptr;
  const char* kind = nullptr;
  if (!srv::chargeAmount(choice, op, &amount, &kind)) {
    req->szAmount[0] = '\0';
    req->szChargeKind[0] = '\0';
    return;
  }
  copyField(req->szAmount, amount);
  copyField(req->szChargeKind, kind);
}

// The op argument is ignored; each entry point passes its own operator.
void setMCIInfo(int choice, int, TrnRequest* req) { setVoucher(choice, 0, req); }
void setIrancellInfo(int choice, int, TrnRequest* req) { setVoucher(choice, 1, req); }
void setRightelInfo(int choice, int, TrnRequest* req) { setVoucher(choice, 2, req); }

// The kind is read from req->szTopupKind, so it must be set before this runs.
static void setTopup(int choice, int op, TrnRequest* req) {
  copyField(req->szProductCode, srv::productCode(op));
  const char* amount = nullptr;
  if (!srv::topupAmount(choice, op, req->szTopupKind, &amount)) {
    req->szAmount[0] = '\0';
    return;
  }
  copyField(req->szAmount, amount);
}

// Unlike setChargeInfo, szChargeKind is left as it was.
void setTopUpInfo(int choice, int op, TrnRequest* req) {
  switch (op) {
    case 0: setTopUpMCIInfo(choice, req); break;
    case 1: setTopUpIrancellfo(choice, req); break;
    case 2: setTopUpRightelInfo(choice, req); break;
    default:
      req->szAmount[0] = '\0';
      req->szProductCode[0] = '\0';
      break;
  }
}

void setTopUpMCIInfo(int choice, TrnRequest* req) { setTopup(choice, 0, req); }
void setTopUpIrancellfo(int choice, TrnRequest* req) { setTopup(choice, 1, req); }
void setTopUpRightelInfo(int choice, TrnRequest* req) { setTopup(choice, 2, req); }

int getBilldata(TrnRequest* req) {
  for (;;) {
    if (!enterBillId(req) || !enterPaymentId(req)) return 0;
    // A failed joint check starts again from the bill id page, not just the payment id.
    if (onlineSrvControlBillIdCheckDigit2(req->szBillId, req->szPaymentId)) return 1;
    uiDisplayShowMessageWithID(UI_BOX_DATA_WRONG, UI_WAIT_ENTER, kEntryErrorMs);
  }
}

int onlineSrvConfirmMobileNo(const char* number, int32_t titleMsgId) {
  char title[32], mobile[32], question[32];
  return srv::showFourLines(srv::label(titleMsgId, title), srv::label(UI_LABEL_MOBILE_NUMBER, mobile),
                            number ? number : "", srv::label(UI_LABEL_CONFIRM_QUESTION, question), UI_WAIT_ENTER_ESC,
                            5000) == UI_MSG_ENTER
             ? 1
             : 0;
}

int onlineSrvGetChargeAmount(char* amount) {
  srv::KeySoundForPage sound;
  return uiKeyPadInputnumPage(amount, UI_LABEL_TOP_UP, UI_LABEL_ENTER_AMOUNT, 1, 10, 15000) == UI_PAGE_OK ? 1 : 0;
}

// The second row gives "02" and anything else "01"; copying 3 bytes includes the terminator.
int onlineSrvGetChargeType(char* kind) {
  ListItem rows[2]{};
  srv::label(UI_LABEL_REGULAR_TOP_UP, rows[0].text);
  rows[0].value = 0;
  srv::label(UI_LABEL_SPECIAL_TOP_UP, rows[1].text);
  rows[1].value = 1;
  uint16_t chosen = 0;
  srv::KeySoundForPage sound;
  if (uiKeyPadSelectListItem(UI_LABEL_TOP_UP, UI_LABEL_CHOOSE_TOP_UP_TYPE, rows, 2, &chosen) != UI_PAGE_OK) return 0;
  std::memcpy(kind, chosen == 1 ? "02" : "01", 3);
  return 1;
}

int RetrieveTopUpWage(const char* amount, char* out) {
  // Up to 15 digits; a longer amount saturates at the upper bound anyway.
  int64_t value = 0;
  // Parsing stops at the first non-digit, and the value stops growing at 10^14, so it cannot
  // overflow. A null or empty amount gives 0, and so the 900 minimum.
  for (const char* p = amount; p && *p >= '0' && *p <= '9' && value < 100000000000000; ++p)
    value = value * 10 + (*p - '0');
  // Rounds 9 % up: "12345" gives (111105 + 99) / 100 = 1112; "5000" gives 450, raised to 900.
  int64_t fee = (value * 9 + 99) / 100;
  if (fee < 900) fee = 900;
  if (fee > 18000) fee = 18000;
  std::snprintf(out, 12, "%ld", static_cast<long>(fee));
  return 1;
}

int onlineSrvConfirmChargeData(const char* amount, int op) {
  // Message ids by operator 0, 1 and 2; an invalid operator leaves the title empty.
  static constexpr int32_t kOperatorNames[] = {72, 73, 74};
  char name[32] = "", amountLabel[32], value[96], question[32];
  if (validOperator(op)) srv::label(kOperatorNames[op], name);
  srv::amountWithCurrency(amount, value, sizeof value);
  return srv::showFourLines(name, srv::label(UI_LABEL_AMOUNT, amountLabel), value,
                            srv::label(UI_LABEL_CONFIRM_QUESTION, question), UI_WAIT_ENTER_ESC, 5000) == UI_MSG_ENTER
             ? 1
             : 0;
}

}  // extern "C"
