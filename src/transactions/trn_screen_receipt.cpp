// Receipts on the screen: paging through receipt lines, and the digital
// receipt of an approved purchase.
#include "trn_screen_receipt.h"

#include <cstring>
#include <string>

#include "banknames.h"
#include "cfg_records.h"
#include "dates.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_keypad.h"
#include "formatting.h"
#include "keyboard.h"
#include "trn_field_copy.h"
#include "trn_receipt.h"
#include "trn_receipt_texts.h"
#include "ui.h"
#include "ui_msg.h"

using namespace trn::text;
using trnfiles::fieldText;
using trnfiles::trimmed;

namespace {

// Each page shows up to six receipt entries; a label and value too wide for one row take two, so a
// page can run past six screen rows.
constexpr int kLinesPerPage = 6;
// Each wait for a key in onlineSrvDisplayReceipt gives up after this long with no key pressed.
constexpr uint32_t kIdleMs = 30000;
constexpr uint32_t kDigitalWaitMs = 10000;
// A label and its value share a row only while their summed text width stays under this;
// getMaxPixle hands the same value to callers.
constexpr int kMaxPixel = 150;
constexpr uint16_t kAttrLeft = DMG_ATTR_LEFT, kAttrRight = DMG_ATTR_RIGHT, kAttrCentre = DMG_ATTR_CENTER;
constexpr uint16_t kWholeScreen = 255;

// Layout of the digital receipt by screen kind (get_screen_type).
struct DigitalLayout {
  int screen;
  int rowHeight;
  int font;
  int amountFont;
  int hintY;
  bool longHints;  // the wide screens take the long hint texts
};
// Rows sit at row * rowHeight, so row 6 (the amount) is the last text row and hintY places the
// hint near the eighth row; for the first entry that is 8 * 25 - 25 = 175.
constexpr DigitalLayout kLayouts[] = {
    {0, 25, 22, 22, 8 * 25 - 25, false},   // 320 x 240
    {1, 32, 22, 29, 8 * 32 - 10, false},   // 240 x 320
    {2, 60, 36, 43, 8 * 60 + 50, true},    // 480 x 800
    {3, 50, 30, 37, 8 * 50 - 25, true},    // 800 x 480
    {4, 28, 22, 29, 8 * 28 - 10, false},   // 480 x 272
};
constexpr DigitalLayout kOtherLayout = {5, 25, 22, 22, 8 * 25 - 25, false};

// A screen type with no entry in the table gets kOtherLayout instead of failing.
const DigitalLayout& layoutOf(int screen) {
  for (const auto& l : kLayouts)
    if (l.screen == screen) return l;
  return kOtherLayout;
}

// The line's label: its literal left text or its catalogue label (an id
// without text gives an empty label), blanks trimmed.
std::string lineLabel(const RecpLine& line) {
  // Kind 0 marks a literal text; any other kind is looked up as a message id in the UI catalogue.
  if (line.kind == 0) return trimmed(fieldText(line.left));
  char text[UI_LABEL_SIZE] = {};
  uiMsgGetMessage(static_cast<UiMsgId>(line.kind), 0, text);
  return trimmed(text);
}

void drawPage(const RecpLine* lines, uint16_t count, int page) {
  dmgDisp_ClearScreen(kWholeScreen);
  uint16_t row = 0;
  // Page p covers entries p*6 to p*6+5, cut at count; with 13 entries, page 2 holds only entry 12.
  for (int i = page * kLinesPerPage; i < count && i < (page + 1) * kLinesPerPage; ++i) {
    const std::string left = lineLabel(lines[i]);
    const std::string right = fieldText(lines[i].right);
    if (!left.empty() && !right.empty()) {
      const std::string labelText = " " + left + ":";
      // The width check uses the label with its leading blank and colon, the form actually drawn.
      const bool shared = dmgDisp_GetTextSize(labelText.c_str()) + dmgDisp_GetTextSize(right.c_str()) < kMaxPixel;
      dmgDisp_DisplayTextAtLine(row, 0, labelText.c_str(), kAttrRight, 0, DMG_DEFAULT_FONT_SIZE);
      // Too wide to share: the value drops to its own row under the label.
      if (!shared) ++row;
      dmgDisp_DisplayTextAtLine(row, 0, right.c_str(), kAttrLeft, 0, DMG_DEFAULT_FONT_SIZE);
    } else if (!left.empty() || !right.empty()) {
      // A lone label or lone value is centred; an entry with neither still uses up a row.
      dmgDisp_DisplayTextAtLine(row, 0, (left.empty() ? right : left).c_str(), kAttrCentre, 0, DMG_DEFAULT_FONT_SIZE);
    }
    ++row;
  }
}

// Compares two decimal digit texts by value.
int compareDigits(std::string a, std::string b) {
  // Leading zeros are stripped so the length test below compares magnitudes; an all-zero or empty
  // text becomes empty and counts as the smallest value.
  a.erase(0, a.find_first_not_of('0') == std::string::npos ? a.size() : a.find_first_not_of('0'));
  b.erase(0, b.find_first_not_of('0') == std::string::npos ? b.size() : b.find_first_not_of('0'));
  // Once stripped, the longer digit string is the larger number: "00120" against "95" gives "120"
  // against "95", and 3 > 2 returns 1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

void drawRow(const DigitalLayout& l, int row, const std::string& right, const std::string& left, int font) {
  // Both texts go on the same row at y = row * rowHeight, drawn with different alignment
  // arguments.
  DrawText(right.c_str(), 0, row * l.rowHeight, font, 2);
  DrawText(left.c_str(), 0, row * l.rowHeight, font, 0);
}

void drawDigitalReceipt(const DigitalLayout& l, const TrnRequest& req, const TrnResponse& resp, bool belowLimit) {
  dmgDisp_ClearScreen(kWholeScreen);
  drawRow(l, 0, kDigitalApproved, kDigitalPurchase, l.font);
  drawRow(l, 1, kDigitalTerminal, fieldText(sGVar.merchant.szTerminalId), l.font);
  drawRow(l, 2, kDigitalShop, trnfiles::shopName(), l.font);
  // The reference row joins the reply's RRN and the STAN with a slash.
  drawRow(l, 3, kDigitalReference, fieldText(resp.szRrn) + "/" + std::to_string(resp.dwStan), l.font);
  char date[16] = {}, time[7] = {}, shownTime[16] = {};
  dmgBasic_GetStrDate(date);
  utlFormatDate(date, sizeof date);
  dmgBasic_GetStrTime(time);
  utlGetFormatTime(time, shownTime);
  drawRow(l, 4, date, shownTime, l.font);
  const std::string pan = fieldText(req.card.szPan);
  char bank[kBankNameMax + 1] = {}, masked[13] = {};
  getBankName(pan.c_str(), bank);
  FormatCardPAN(pan.c_str(), masked);
  drawRow(l, 5, bank, masked, l.font);
  char digits[32] = {}, amount[64] = {};
  trnfiles::copyText(digits, fieldText(req.szAmount).c_str());
  // The amount is passed through getBalanceAmount in place, then grouped for display, and kRial is
  // appended after it.
  getBalanceAmount(digits, digits);
  utlFormatAmountSring(digits, amount);
  drawRow(l, 6, kDigitalAmount, std::string(amount) + kRial, l.amountFont);
  // Wide layouts take the long hint texts; belowLimit picks the reports hint over the correction
  // hint.
  const char* hint = l.longHints ? (belowLimit ? kHintReportsLarge : kHintCorrectionLarge)
                                 : (belowLimit ? kHintReportsSmall : kHintCorrectionSmall);
  DrawText(hint, 0, l.hintY, l.font, 1);
}

}  // namespace

extern "C" {

int onlineSrvDisplayReceipt(const RecpLine* lines, uint16_t count) {
  // A null array is handled as an empty receipt: no pages, and every redraw just clears the
  // screen.
  if (!lines) count = 0;
  // Page count rounds up: 13 lines give (13 + 5) / 6 = 3 pages.
  const int pages = (count + kLinesPerPage - 1) / kLinesPerPage;
  int page = 0;
  bool redraw = true;
  dmgDisp_ClearScreen(kWholeScreen);
  for (;;) {
    // The screen is redrawn only after a page key, so other keys leave the current page as it is.
    if (redraw) drawPage(lines, count, page);
    redraw = false;
    uint8_t key = 0;
    // Every key restarts the inactivity time.
    if (!dmgKeypad_WaitForKey(kIdleMs, &key)) return 2;
    switch (key) {
      case KEYENTER:
        return 0;
      case KEYCANCEL:
        return 1;
      case KEYCLEAR:
        return 3;
      case KEYUP:
        // Up from the first page wraps to the last; with zero pages the page index stays 0.
        if (pages > 0) page = page == 0 ? pages - 1 : page - 1;
        redraw = true;
        break;
      case KEYDOWN:
        if (pages > 0) page = page + 1 >= pages ? 0 : page + 1;
        redraw = true;
        break;
      default:
        break;
    }
  }
}

int onlineSrvSelectDisplayOrPrintReceipt(void) { return 1; }

int getMaxPixle(void) { return kMaxPixel; }

int onlineSrvDispalayDigitalReceipt(TrnRequest request, TrnResponse response) {
  // Non-purchases, terminals with the digital receipt off and declined replies skip the screen and
  // return 1, so the caller prints.
  if (request.byType != TRN_PURCHASE) return 1;
  if (sGVar.terminal.byDigitalReceipt == 0) return 1;
  if (response.byResponseCode != 0) return 1;
  return onlineSrvShowCustomerRcpt(request, response) == TRN_RCPT_PRINT ? 1 : 0;
}

int onlineSrvShowCustomerRcpt(TrnRequest request, TrnResponse response) {
  const DigitalLayout& l = layoutOf(get_screen_type());
  // The amount approved is the one asked for: the reply's field 4, where it
  // has one, was checked against it, and a reply without one says nothing.
  const bool belowLimit =
      compareDigits(fieldText(request.szAmount), fieldText(sGVar.limitAmount.szAmount)) < 0;
  drawDigitalReceipt(l, request, response, belowLimit);
  for (;;) {
    uint8_t key = 0;
    // Under the limit, any key or a timeout ends with no paper receipt; otherwise only a timeout
    // or Cancel does.
    if (!dmgKeypad_WaitForKey(kDigitalWaitMs, &key) || belowLimit || key == KEYCANCEL) {
      dmgDisp_ClearScreen(kWholeScreen);
      return TRN_RCPT_NO_PRINT;
    }
    if (key == KEYCLEAR) {
      dmgDisp_ClearScreen(kWholeScreen);
      return TRN_RCPT_PRINT;
    }
    // Any key other than Clear or Cancel just repaints the receipt and restarts the wait.
    drawDigitalReceipt(l, request, response, belowLimit);
  }
}

}  // extern "C"
