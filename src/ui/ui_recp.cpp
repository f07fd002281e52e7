// Receipt lines and the routine that prints them.
#include "ui_recp.h"

#include <cstdio>
#include <cstring>

#include "dates.h"
#include "strhelp.h"
#include "ui_device.h"
#include "ui_msg.h"
#include "ui_page.h"

using namespace ui;

// When nonzero, uiRecpPrintReceipt feeds one line after the receipt and then prints the logo.
uint8_t g_byPrintFooter = 1;

namespace {

constexpr uint32_t kShortBoxMs = 5000;
constexpr uint32_t kPrinterBoxMs = 30000;

struct StatusMessage {
  int status;
  int32_t box;
};
// Printer status codes mapped to the box shown for them; a code not listed gets
// UI_BOX_CHECK_PRINTER from uiRecpGetErrMsgId.
constexpr StatusMessage kStatusMessages[] = {
    {1, UI_BOX_BUSY_PRINTING},      {240, UI_BOX_BUSY_PRINTING},  {2, UI_BOX_CHECK_PRINTER_PAPER},
    {3, UI_BOX_TERMINAL_ERROR},     {252, UI_BOX_TERMINAL_ERROR}, {254, UI_BOX_TERMINAL_ERROR},
    {8, UI_BOX_PRINTER_OVERHEATED},
};

// Initialises the printer; on failure asks to check the paper, at most twice.
// Enter stops asking; printing goes on either way.
void initPrinter() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (dmgPrn_InitPrinter() == 0) return;
    // Esc or time-out tries the init again; after the second failed attempt the loop ends with no
    // further box.
    if (uiDisplayShowMessageWithID(UI_BOX_CHECK_PRINTER_PAPER, UI_WAIT_ENTER_ESC, kPrinterBoxMs) == UI_MSG_ENTER)
      return;
  }
}

}  // namespace

extern "C" void uiRecpSetRecLine(uint32_t kind, const char* text, uint8_t align, uint8_t size, uint32_t flags,
                                 RecpLine* line) {
  if (!line) return;
  // Both texts are cleared and only right takes text; a nonzero kind names the catalogue label
  // printed on the left.
  std::memset(line->left, 0, sizeof line->left);
  std::memset(line->right, 0, sizeof line->right);
  line->kind = kind;
  if (text && text[0]) copyText(line->right, sizeof line->right, text);
  line->align = align;
  line->fontSize = size;
  line->flags = flags;
}

extern "C" void uiRecpSetRecLine2(const char* left, const char* right, uint8_t align, uint8_t size, uint32_t flags,
                                  RecpLine* line) {
  if (!line) return;
  line->kind = 0;
  // Unlike uiRecpSetRecLine, nothing is cleared first: a null or empty side keeps what line
  // already held.
  if (left && left[0]) copyText(line->left, sizeof line->left, left);
  if (right && right[0]) copyText(line->right, sizeof line->right, right);
  line->align = align;
  line->fontSize = size;
  line->flags = flags;
}

extern "C" void uiRecpSetDateTimeLine(const char* date, const char* time, RecpLine* line) {
  // The date is converted in a copy of its own, so the caller's 9-byte
  // text is neither read past nor rewritten.
  char shown[16] = {};
  // At most 8 characters of date are taken.
  copyText(shown, 9, date);
  utlFormatDate(shown, sizeof shown);
  char t[7] = {};
  copyText(t, sizeof t, time);
  char hh[3] = {}, mm[3] = {}, ss[3] = {};
  // The time is read as HHMMSS, so "143005" gives "14:30:05"; a shorter text leaves the missing
  // pairs empty, and %2s pads them with blanks.
  std::memcpy(hh, t, 2);
  std::memcpy(mm, t + 2, 2);
  std::memcpy(ss, t + 4, 2);
  char text[64];
  std::snprintf(text, sizeof text, "%2s:%2s:%2s     %s", hh, mm, ss, shown);
  // Kind 0, so the line prints its text alone with alignment 2 and font size 20.
  uiRecpSetRecLine(0, text, 2, 20, 0, line);
}

extern "C" uint8_t uiRecpCheckOneLine(const char*, uint16_t) { return 1; }

extern "C" int32_t uiRecpGetErrMsgId(int status) {
  for (const auto& m : kStatusMessages)
    if (m.status == status) return m.box;
  return UI_BOX_CHECK_PRINTER;
}

extern "C" uint8_t uiRecpPrintLogo(const char*) {
  int r = dmgPrn_PrintImage(NetLogo);
  if (r != 0) uiDisplayShowMessageWithID(uiRecpGetErrMsgId(r), UI_WAIT_ENTER, kShortBoxMs);
  return 1;
}

extern "C" uint8_t uiRecpPrintReceipt(const char* logoPath, uint16_t count, const RecpLine* lines) {
  // Turns away too many lines or a null array with lines; zero lines still opens the printer,
  // starts printing and prints the footer.
  if (count > UI_RECP_MAX_LINES || (count > 0 && !lines)) return 0;
  uiDisplayShowMessageWithID(UI_BOX_PRINTING_RECEIPT, UI_WAIT_NONE, 0);
  initPrinter();
  for (uint16_t i = 0; i < count; ++i) {
    const RecpLine& line = lines[i];
    // A fresh buffer per line: a label without text prints nothing, not the
    // label of the line before.
    char left[UI_RECP_LEFT_SIZE] = {};
    if (line.kind == 0) {
      copyText(left, sizeof left, line.left);
    } else if (uiMsgGetMessage(static_cast<int32_t>(line.kind), 0, left) != 0) {
      return 0;
    }
    strTrimSpace(left);
    char right[UI_RECP_RIGHT_SIZE];
    copyText(right, sizeof right, line.right);
    // With both sides, they print as a pair on one line; a single side goes out with the line's
    // alignment; an empty line is skipped without FtPrn.
    if (left[0] && right[0]) {
      dmgPrn_PrintLine(left, right, line.fontSize, line.flags);
    } else if (left[0] || right[0]) {
      int r = dmgPrn_SetPrinterBuffer(left[0] ? left : right, line.align, line.fontSize, line.flags);
      if (r != 0) {
        uiDisplayShowMessageWithID(uiRecpGetErrMsgId(r), UI_WAIT_ENTER, kShortBoxMs);
        return 0;
      }
    } else {
      continue;
    }
    FtPrn();
  }
  // One retry after the status box is dismissed or times out; a second failure returns 0.
  int r = dmgPrn_StartPrinting();
  if (r != 0) {
    uiDisplayShowMessageWithID(uiRecpGetErrMsgId(r), UI_WAIT_ENTER, kPrinterBoxMs);
    if (dmgPrn_StartPrinting() != 0) return 0;
  }
  if (g_byPrintFooter) {
    if (dmgPrn_LineFeed(1) != 0) return 0;
    // The logo's result is not checked: on a print error it shows a box and still returns 1.
    uiRecpPrintLogo(logoPath);
  }
  return 1;
}
