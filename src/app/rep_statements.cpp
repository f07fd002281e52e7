// Statements of the transaction log: total, summary and detail statements
// over a Jalali date and time range, and the total statement of the whole
// log that comes before its removal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "banknames.h"
#include "cfg_file.h"
#include "dates.h"
#include "dmg_basic.h"
#include "dmg_file.h"
#include "formatting.h"
#include "printout_texts.h"
#include "recp_builder.h"
#include "rep_reports.h"
#include "rep_ring_walk.h"
#include "settings.h"
#include "trn_field_copy.h"
#include "trn_receipt.h"
#include "trn_records.h"
#include "trn_screen_receipt.h"
#include "ui_keypad.h"

using namespace app::text;
using app::RecpBuilder;
using app::RingWalk;
using trnfiles::fieldText;
using trnfiles::trimmed;

namespace {

constexpr char kSupportPhoneKey[] = "receipt:support_phone";
// A group total that is not a digit string is unknown; no amount adds to it.
constexpr char kUnknownTotal[] = "?";

// Service groups of the totals, in printing order.
struct Group {
  uint8_t types[3];
  uint8_t typeCount;
  uint32_t countLabel, sumLabel;  // label ids
};
constexpr Group kGroups[REP_GROUP_COUNT] = {
    {{TRN_PURCHASE, TRN_PURCHASE_WITH_ID, TRN_SUBSIDY_PURCHASE}, 3, UI_LABEL_PURCHASE_COUNT, UI_LABEL_PURCHASE_TOTAL},
    {{TRN_BILL_PAYMENT}, 1, UI_LABEL_BILL_PAYMENT_COUNT, UI_LABEL_BILL_PAYMENT_TOTAL},
    {{TRN_TOPUP}, 1, UI_LABEL_DIRECT_TOP_UP_COUNT, UI_LABEL_DIRECT_TOP_UP_TOTAL},
    {{TRN_INTERNET_PACKAGE}, 1, UI_LABEL_INTERNET_PACKAGE_COUNT, UI_LABEL_INTERNET_PACKAGE_TOTAL},
    {{TRN_CHARGE}, 1, UI_LABEL_REGULAR_TOP_UP_COUNT, UI_LABEL_REGULAR_TOP_UP_TOTAL},
    {{TRN_THIRD_COMPANY}, 1, UI_LABEL_THIRD_PARTY_COUNT, UI_LABEL_THIRD_PARTY_TOTAL},
};
constexpr int kPurchases = 0;

int groupOf(uint8_t type) {
  for (int g = 0; g < REP_GROUP_COUNT; ++g)
    for (uint8_t i = 0; i < kGroups[g].typeCount; ++i)
      if (kGroups[g].types[i] == type) return g;
  return -1;
}

// Titles of a service: the detail statement's header (by its filter) and
// the summary's group line (by the record's type).
struct Service {
  uint8_t type;
  const char* header;
  const char* summary;
};
constexpr Service kServices[] = {
    {TRN_PURCHASE, kSvcPurchase, kSvcPurchase},   {TRN_PURCHASE_WITH_ID, kSvcPurchaseWithId, kSvcPurchase},
    {TRN_BILL_PAYMENT, kSvcBill, kSvcBill},       {TRN_TOPUP, kSvcTopup, kSvcTopup},
    {TRN_CHARGE, kSvcCharge, kSvcCharge},         {TRN_SUBSIDY_PURCHASE, kSvcSubsidy, ""},
    {TRN_INTERNET_PACKAGE, kSvcInternet, kSvcInternet}, {TRN_THIRD_COMPANY, kSvcThirdCompany, kSvcThirdCompany},
};
const Service* serviceOf(uint8_t type) {
  for (const auto& s : kServices)
    if (s.type == type) return &s;
  return nullptr;
}

// The value of a digit text (dates and times compare as numbers); it ends
// at the first character that is not a digit.
uint32_t valueOf(const std::string& digits) {
  uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

std::string label(uint32_t id) {
  char text[UI_LABEL_SIZE] = {};
  uiMsgGetMessage(static_cast<UiMsgId>(id), 0, text);
  return text;
}
std::string withRial(const std::string& amount) {
  char out[64] = {};
  utlFormatAmountSring(trimmed(amount).c_str(), out);
  return std::string(out) + " " + label(UI_LABEL_RIALS);
}
std::string jalaliDate(const std::string& gregorian) {
  char text[11] = {};
  trnfiles::copyText(text, gregorian.c_str());
  utlMiladi2Shamsy(text, 1, sizeof text);
  return text;
}
std::string clockTime(const std::string& hhmmss) {
  char out[9] = {};
  utlGetFormatTime(hhmmss.c_str(), out);
  return out;
}
std::string supportPhone() {
  char phone[64] = {};
  if (SettingsGetString(kSupportPhoneKey, phone, sizeof phone) < 0) phone[0] = '\0';
  return phone;
}

// A piece is printed at once, or collected for the screen on a terminal
// without a printer. Only the footer ends the paper with the feed and the
// logo. Without a buffer to collect in, only the footer (the totals) is
// shown.
bool emit(const RecpBuilder& b, bool footer) {
  if (dmgBasic_NotSupportPrinter() == 1) {
    if (g_byDispBuffer)
      setDisplayReportBuffer(b.count(), b.data());
    else if (footer)
      (void)onlineSrvDisplayReceipt(b.data(), b.count());
    return true;
  }
  g_byPrintFooter = footer ? 1 : 0;
  const uint8_t printed = uiRecpPrintReceipt(footer ? app::kLogoFile : nullptr, b.count(), b.data());
  g_byPrintFooter = 1;
  return printed == 1;
}

// The date line of the summary printed last in the current group.
std::string g_summaryDate;

// One statement being printed: the range, what was selected, the totals.
struct Statement {
  uint8_t kind = REP_KIND_TOTAL, filter = 0;
  std::string fromDate, toDate, fromTime, toTime;  // Gregorian dates
  uint32_t from = 0, to = 0, fromT = 0, toT = 0;
  int32_t selected = 0;
  int32_t counts[REP_GROUP_COUNT] = {};
  char totals[REP_GROUP_COUNT][REP_TOTAL_SIZE] = {};

  // Date and time within the range: every time on the days between, from
  // the from time on the first day, up to the to time on the last.
  bool inRange(const TrnLogRecord& r) const {
    const uint32_t d = valueOf(fieldText(r.szDate)), t = valueOf(fieldText(r.szTime));
    if (d < from || d > to) return false;
    if (d == from && t < fromT) return false;
    if (d == to && t > toT) return false;
    return true;
  }
  bool selects(const TrnLogRecord& r) const { return (filter == 0 || filter == r.byType) && inRange(r); }
  bool severalDays() const { return from != to; }

  // Counts the record in its group; false when a piece failed to print.
  bool take(const TrnLogRecord& r) {
    if (++selected == 1 &&
        !repTrn_BillReportPrintHeader(kind, filter, fromDate.c_str(), toDate.c_str(), fromTime.c_str(),
                                      toTime.c_str(), ""))
      return false;
    const int g = groupOf(r.byType);
    bool ok = true;
    if (kind >= REP_KIND_DETAIL_FIRST && kind <= REP_KIND_DETAIL_LAST)
      ok = repTrn_BillReportPrintTrnDetail(&r) == 1;
    else if (kind == REP_KIND_SUMMARY && g == kPurchases)
      ok = repTrn_BillReportPrintTrnsummary(&r, counts[g] == 0, severalDays()) == 1;
    if (g >= 0) {
      ++counts[g];
      // An amount that does not add (not a digit string) leaves the total
      // unknown for good rather than short by that amount.
      if (peAddTwoString(totals[g], trimmed(fieldText(r.szAmount)).c_str(), totals[g]) != 1)
        trnfiles::copyText(totals[g], kUnknownTotal);
    }
    return ok;
  }

  bool footer() const { return repTrn_BillReportPrintFooter(filter, totals, counts) == 1; }
};

// On a terminal without a printer the statement's lines are collected and
// shown at its end; a statement run outside the menu dispatcher collects
// in a buffer of its own.
class ScreenCollector {
 public:
  ScreenCollector() : own_(dmgBasic_NotSupportPrinter() == 1 && !g_byDispBuffer && newDisplayReportBuffer()) {}
  ~ScreenCollector() {
    if (own_) freeDisplayReportBuffer();
  }
  void show() const {
    if (dmgBasic_NotSupportPrinter() == 1) (void)displayReportReceipt();
  }

 private:
  bool own_;
};

enum class Walk { Done, ReadFailed, PrintFailed };

// The walk of step one: from the newest record to the first before the
// from date, selecting what lies in the range. Keeps the ages of the
// newest and the oldest record of the range for the summary's groups.
Walk selectRange(RingWalk& log, Statement& st, int64_t* newest, int64_t* oldest) {
  bool printed = true;
  const bool read = log.newestFirst<TrnLogRecord>([&](const TrnLogRecord& r, uint32_t i) {
    const uint32_t d = valueOf(fieldText(r.szDate));
    if (d < st.from) return false;
    if (d <= st.to && *newest < 0) *newest = i;
    *oldest = i;
    if (st.selects(r)) printed = st.take(r);
    return printed;
  });
  return !read ? Walk::ReadFailed : printed ? Walk::Done : Walk::PrintFailed;
}

// The summary's lines of every group but the purchases, a group at a time.
Walk summaryGroups(RingWalk& log, const Statement& st, int64_t newest, int64_t oldest) {
  if (newest < 0) return Walk::Done;
  for (int g = kPurchases + 1; g < REP_GROUP_COUNT; ++g) {
    if (st.counts[g] == 0) continue;
    bool first = true;
    for (int64_t i = newest; i >= oldest; --i) {
      TrnLogRecord r;
      if (!log.read(static_cast<uint32_t>(i), &r)) return Walk::ReadFailed;
      if (valueOf(fieldText(r.szDate)) < st.from) break;
      if (groupOf(r.byType) != g || !st.selects(r)) continue;
      if (repTrn_BillReportPrintTrnsummary(&r, first, st.severalDays()) != 1) return Walk::PrintFailed;
      first = false;
    }
  }
  return Walk::Done;
}

// Asks for the range; the pages' result, 0 when all four were entered.
int askRange(char (&fromJ)[16], char (&toJ)[16], char (&fromT)[8], char (&toT)[8]) {
  int r = uiKeyPadGetDate(UI_LABEL_STATEMENT, UI_LABEL_FROM_DATE, fromJ);
  if (r == UI_PAGE_OK) r = uiKeyPadGetDate(UI_LABEL_STATEMENT, UI_LABEL_TO_DATE, toJ);
  if (r == UI_PAGE_OK) r = uiKeyPadGetTime(UI_LABEL_STATEMENT, UI_LABEL_FROM_TIME, fromT);
  if (r == UI_PAGE_OK) r = uiKeyPadGetTime(UI_LABEL_STATEMENT, UI_LABEL_TO_TIME, toT);
  return r;
}

}  // namespace

extern "C" {

int repTrn_BillReports(uint8_t kind, uint8_t filter) {
  char fromJ[16] = {}, toJ[16] = {}, fromT[8] = "000000", toT[8] = "235900";
  if (const int r = askRange(fromJ, toJ, fromT, toT); r != UI_PAGE_OK) return r;
  if (valueOf(fromJ) > valueOf(toJ) || utlShamsy2MiladiStr(fromJ) != 0 || utlShamsy2MiladiStr(toJ) != 0)
    return uiDisplayShowMessageWithID(UI_BOX_DATE_RANGE_INVALID, UI_WAIT_ENTER_ESC, app::kReportBoxMs);

  RingWalk log(TRNLOG_FILE);
  if (const auto o = log.open(); o != RingWalk::Open::Ok) return app::showOpenFailure(o);
  Statement st;
  st.kind = kind;
  st.filter = filter;
  st.fromDate = fromJ;
  st.toDate = toJ;
  st.fromTime = fromT;
  st.toTime = toT;
  st.from = valueOf(st.fromDate);
  st.to = valueOf(st.toDate);
  st.fromT = valueOf(st.fromTime);
  st.toT = valueOf(st.toTime);

  const ScreenCollector screen;
  int64_t newest = -1, oldest = -1;
  Walk w = selectRange(log, st, &newest, &oldest);
  if (w == Walk::Done && kind == REP_KIND_SUMMARY && st.selected > 0) w = summaryGroups(log, st, newest, oldest);
  log.close();
  // A piece that did not print has shown the printer's trouble; the rest
  // of the statement is not printed after it.
  if (w == Walk::PrintFailed) return 0;
  if (w == Walk::ReadFailed) return app::showReadError();
  if (st.selected == 0) return app::showNotFound();
  if (kind == REP_KIND_SUMMARY && !repTrn_BillReportPrintSeparatorLinr()) return 0;
  if (!st.footer()) return 0;
  screen.show();
  return 0;
}

int repTrn_AllBillReportsPrinted(void) {
  RingWalk log(TRNLOG_FILE);
  const auto o = log.open();
  uint32_t count = 0;
  if (o == RingWalk::Open::Empty) return 1;
  // A log whose count cannot be read prints nothing; only a log that is not
  // there (or holds no byte) has nothing to lose.
  if (cFile_GetReordCount(TRNLOG_FILE, &count) != 1) return dmgFile_GetSize(TRNLOG_FILE) <= 0 ? 1 : 0;
  if (o != RingWalk::Open::Ok) {
    app::showReadError();
    return 0;
  }
  const ScreenCollector screen;
  Statement st;
  bool printed = true;
  // The totals of the whole log: also of one whose newest record cannot be
  // told, so that it can still be printed and removed.
  const bool read = log.everyRecord<TrnLogRecord>([&](const TrnLogRecord& r, uint32_t) { return printed = st.take(r); });
  log.close();
  if (!read) {
    app::showReadError();
    return 0;
  }
  if (!printed || !st.footer()) return 0;
  screen.show();
  return 1;
}

void repTrn_AllBillReports(void) { (void)repTrn_AllBillReportsPrinted(); }

int repTrn_BillReportPrintHeader(uint8_t kind, uint8_t filter, const char* fromDate, const char* toDate,
                                 const char* fromTime, const char* toTime, const char* account) {
  const bool detail = kind >= REP_KIND_DETAIL_FIRST && kind <= REP_KIND_DETAIL_LAST;
  RecpBuilder b;
  b.centred(detail ? kStmtTitleDetail : kind == REP_KIND_TOTAL ? kStmtTitleTotal : kStmtTitleSummary);
  // After a terminal change the statement still speaks for the old identity
  // until the change is confirmed.
  const MerchantSpec& m = sGVar.merchant;
  const bool previous = sGVar.terminal.byPrevIdentity != 0;
  const std::string shop = trnfiles::shopName(previous ? fieldText(m.szPrevShopNameHex) : fieldText(m.szShopNameHex));
  const std::string line2 = trimmed(previous ? fieldText(m.szPrevMerchantLine2) : fieldText(m.szMerchantLine2));
  b.pair(shop.c_str(), line2.c_str(), app::kAlignCentre);
  if (detail) {
    const Service* s = serviceOf(filter);
    b.centred(s ? s->header : "");
  }
  b.now();
  b.labelled(UI_LABEL_RECEIPT_TERMINAL_NUMBER,
             (previous ? fieldText(m.szPrevTerminalId) : fieldText(m.szTerminalId)).c_str());
  if (fromDate && fromDate[0]) b.labelled(UI_LABEL_RECEIPT_FROM_DATE, jalaliDate(fromDate).c_str());
  if (toDate && toDate[0]) b.labelled(UI_LABEL_RECEIPT_TO_DATE, jalaliDate(toDate).c_str());
  if (fromTime && fromTime[0]) b.labelled(UI_LABEL_FROM_TIME, clockTime(fromTime).c_str());
  if (toTime && toTime[0]) b.labelled(UI_LABEL_TO_TIME, clockTime(toTime).c_str());
  if (account && account[0] && dmgFile_GetSize(CFG_FILE_ACCOUNTS) > 0) b.labelled(UI_LABEL_SETTLEMENT_ACCOUNT, account);
  b.rule();
  if (kind == REP_KIND_SUMMARY) b.centred(kStmtColumns);
  return emit(b, false) ? 1 : 0;
}

int repTrn_BillReportPrintTrnDetail(const TrnLogRecord* record) {
  if (!record) return 0;
  const TrnLogRecord& r = *record;
  RecpBuilder b;
  if (r.byType == TRN_TOPUP || r.byType == TRN_CHARGE) {
    char name[TRN_OPERATOR_TEXT_SIZE] = {};
    getOperatorName(std::atoi(fieldText(r.szOperatorCode).c_str()), name);
    b.pair("", name);
  }
  b.dateTime(fieldText(r.szDate).c_str(), fieldText(r.szTime).c_str());
  if (r.byType == TRN_BILL_PAYMENT) {
    b.labelled(UI_LABEL_RECEIPT_BILL_ID, fieldText(r.szBillId).c_str());
    b.labelled(UI_LABEL_RECEIPT_PAYMENT_ID, fieldText(r.szPaymentId).c_str());
  }
  const std::string rrn = fieldText(r.szRrn);
  if (r.dwStan != 0)
    b.labelled(UI_LABEL_TRACE_REFERENCE, (std::to_string(r.dwStan) + "/" + rrn).c_str());
  else
    b.labelled(UI_LABEL_REFERENCE, rrn.c_str());
  char masked[sizeof r.szMaskedPan] = {};
  trnfiles::maskedPan(masked, r.szMaskedPan);
  char bank[kBankNameMax + 1] = {};
  getBankName(masked, bank);
  b.pair(bank, masked);
  if (r.byType == TRN_CHARGE) b.labelled(UI_LABEL_VOUCHER_SERIAL, fieldText(r.szChargeSerial).c_str());
  if (r.byType == TRN_TOPUP) {
    const std::string mobile = trimmed(fieldText(r.szCustomerMobile));
    char shown[24] = {};
    if (!mobile.empty()) FormatMobileNo(mobile.c_str(), shown);
    b.labelled(UI_LABEL_RECEIPT_MOBILE_NUMBER, shown);
  }
  b.labelled(UI_LABEL_RECEIPT_AMOUNT, withRial(fieldText(r.szAmount)).c_str());
  b.rule();
  return emit(b, false) ? 1 : 0;
}

int repTrn_BillReportPrintTrnsummary(const TrnLogRecord* record, uint8_t firstOfGroup, uint8_t severalDays) {
  if (!record) return 0;
  const TrnLogRecord& r = *record;
  RecpBuilder b;
  if (firstOfGroup) {
    const Service* s = serviceOf(r.byType);
    b.centred(s ? s->summary : "");
    g_summaryDate.clear();
  }
  const std::string date = fieldText(r.szDate);
  if (severalDays && date != g_summaryDate) {
    b.centred(jalaliDate(date).c_str());
    g_summaryDate = date;
  }
  char stan[12] = {};
  std::snprintf(stan, sizeof stan, "%06u", static_cast<unsigned>(r.dwStan));
  char formatted[64] = {};
  utlFormatAmountSring(trimmed(fieldText(r.szAmount)).c_str(), formatted);
  const std::string entry =
      trimmed(formatted) + "|" + trimmed(clockTime(fieldText(r.szTime))) + "|" + trimmed(stan);
  b.pair("", entry.c_str(), app::kAlignCentre);
  return emit(b, false) ? 1 : 0;
}

int repTrn_BillReportPrintSeparatorLinr(void) {
  RecpBuilder b;
  b.rule();
  return emit(b, false) ? 1 : 0;
}

int repTrn_BillReportPrintFooter(uint8_t, const char totals[REP_GROUP_COUNT][REP_TOTAL_SIZE],
                                 const int32_t counts[REP_GROUP_COUNT]) {
  RecpBuilder b;
  for (int g = 0; g < REP_GROUP_COUNT; ++g) {
    if (counts[g] == 0) continue;
    b.labelled(kGroups[g].countLabel, std::to_string(counts[g]).c_str());
    b.labelled(kGroups[g].sumLabel, "");
    const std::string total(totals[g], strnlen(totals[g], REP_TOTAL_SIZE));
    const bool known = total.find_first_not_of("0123456789") == std::string::npos;
    b.pair("", known ? withRial(total).c_str() : kUnknown, app::kAlignLeft);
  }
  if (dmgBasic_NotSupportPrinter() != 1) b.rule();
  if (sGVar.merchant.bySupportLine == 1) {
    b.centred(kStmtProvider);
    b.centred(supportPhone().c_str());
  }
  b.serialVersion();
  return emit(b, true) ? 1 : 0;
}

}  // extern "C"
