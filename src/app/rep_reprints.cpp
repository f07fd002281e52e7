// Reprints of logged transactions: by trace number from "TRNLOG.DAT", and
// one of the last ten purchases from "LASTTRNRPURCHASES.DAT".
#include <cstdio>
#include <cstring>
#include <vector>

#include "banknames.h"
#include "rep_reports.h"
#include "rep_ring_walk.h"
#include "trn_field_copy.h"
#include "trn_record_fields.h"
#include "trn_receipt.h"
#include "ui_keypad.h"

using app::RingWalk;

namespace {

constexpr uint8_t kTraceMinDigits = 1, kTraceMaxDigits = 6;
constexpr uint32_t kTraceEntryMs = 15000;

uint8_t printReprint(TrnReceiptInfo& info) {
  info.byReprint = 1;
  g_byPrintFooter = 1;
  const uint8_t printed = onlineSrvRecPrintReceipt(&info, TRN_COPY_CUSTOMER);
  g_byPrintFooter = 0;
  return printed;
}

}  // namespace

extern "C" {

void repTrn_ReportsWithTrace(void) {
  char entered[kTraceMaxDigits + 1] = {};
  if (uiKeyPadGetNumeric(UI_LABEL_CHOOSE_TRANSACTION, UI_LABEL_TRACE_NUMBER, kTraceMinDigits, kTraceMaxDigits, 1, 0,
                         kTraceEntryMs, entered) != UI_PAGE_OK)
    return;
  uint32_t stan = 0;
  for (const char* p = entered; *p >= '0' && *p <= '9'; ++p) stan = stan * 10 + static_cast<uint32_t>(*p - '0');

  RingWalk log(TRNLOG_FILE);
  if (const auto o = log.open(); o != RingWalk::Open::Ok) {
    app::showOpenFailure(o);
    return;
  }
  // The newest record with the number: trace numbers come round again.
  TrnLogRecord found;
  bool matched = false;
  const bool read = log.newestFirst<TrnLogRecord>([&](const TrnLogRecord& r, uint32_t) {
    if (r.dwStan == stan) found = r, matched = true;
    return !matched;
  });
  log.close();
  if (!read)
    app::showReadError();
  else if (!matched)
    app::showNotFound();
  else
    (void)repTrn_PrintReportsWithTrace(found);
}

uint8_t repTrn_PrintReportsWithTrace(TrnLogRecord r) {
  TrnReceiptInfo info;
  std::memset(&info, 0, sizeof info);
  // The mobile number is kept in full: a reprinted receipt masks it itself.
  // The first text names the card's bank instead of the log's text.
  trnfiles::copyFields(info, r, {trnfiles::Field::Text1});
  char bank[kBankNameMax + 1] = {};
  getBankName(info.szMaskedPan, bank);
  trnfiles::copyText(info.szText1, bank);
  return printReprint(info);
}

void repTrn_Reports10TransactionWithTrace(void) {
  RingWalk ring(LASTTRN_FILE);
  if (const auto o = ring.open(); o != RingWalk::Open::Ok) {
    app::showOpenFailure(o);
    return;
  }
  std::vector<TrnReceiptInfo> receipts;
  std::vector<ListItem> rows;
  const bool read = ring.newestFirst<TrnReceiptInfo>([&](const TrnReceiptInfo& info, uint32_t) {
    ListItem row{};
    std::snprintf(row.text, sizeof row.text, "%u", static_cast<unsigned>(info.dwStan));
    row.value = static_cast<uint16_t>(rows.size());
    rows.push_back(row);
    receipts.push_back(info);
    return true;
  });
  ring.close();
  if (!read) {
    app::showReadError();
    return;
  }
  uint16_t chosen = 0;
  if (uiKeyPadSelectListItem(UI_LABEL_REPRINT_LAST_TEN, UI_LABEL_TRACE_NUMBER, rows.data(),
                             static_cast<uint16_t>(rows.size()), &chosen) != UI_PAGE_OK ||
      chosen >= receipts.size())
    return;
  (void)printReprint(receipts[chosen]);
}

}  // extern "C"
