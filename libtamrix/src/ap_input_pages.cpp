// Full-screen input pages: the band painters, amount entry, card entry
// (swipe, insert, tap or keyed number) and the list selection page. Each
// page runs the platform's message loop: paint and key messages, polls with
// a short wait, and its own time-out on the tick counter.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "ap_pages.h"
#include "ap_texts.h"
#include "osl_pub.h"
#include "qd_driver.h"
#include "tamrix.h"
#include "tamrix_internal.h"
#include "xgui.h"

namespace {

// Upper bound on the digits of an amount: ap_inputamount_page takes the smaller of this and the
// caller's maxDigits, so 12 digits of hundredths is the most any caller gets.
constexpr int kAmountDigitsMax = 12;
// The card page has a fixed time-out of 60 s from when it opens; keys and repaints do not restart
// it.
constexpr int kCardTimeoutMs = 60000;
// A keyed card number stops growing at 19 digits and is accepted on enter only from 13 digits.
constexpr int kCardDigitsMax = 19;
constexpr int kCardDigitsMin = 13;

// Result of the last card page, read by callers through ap_getcardinputInfo; each
// ap_inputcard_page_show zeroes it first, so fields from an earlier card never carry over.
ApCardInput g_cardInput;
// Set by ap_setinputtype and handed out once by ap_getinputtype, which clears it.
void* g_inputType = nullptr;

// Counts decimal digits of a non-negative value; 0 counts as no digits, so the first digit key is
// always taken. Example: 1234 gives 4.
int digits_of(int64_t v) {
  int n = 0;
  for (; v > 0; v /= 10) n++;
  return n;
}

// Formats one int into a 64-byte buffer; longer output is cut off by snprintf.
std::string fmt(const char* format, int value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

namespace tamrix {

int line_y(int line) { return line * xgui_LineHeight(); }

// Centres the font vertically in its line. Example: line height 24 and font height 16 give an
// offset of 4.
int text_top(int line) { return line_y(line) + (xgui_LineHeight() - xgui_FontHeight()) / 2; }

void clear_lines(int first, int last) {
  // Height is taken from the start of line last+1, so the range is inclusive.
  xgui_FillRect(0, line_y(first), xgui_ScreenWidth(), line_y(last + 1) - line_y(first), XGUI_COLOR_WHITE);
}

void text_centred(int line, const char* gbk) {
  // A text wider than the screen gives a negative x, which is clamped to 0 so it starts at the
  // left edge.
  int x = (xgui_ScreenWidth() - xgui_TextWidth(gbk)) / 2;
  xgui_TextOut(x > 0 ? x : 0, text_top(line), gbk);
}

bool key_wait(int pollMs, int* key) {
  XguiMsg msg{};
  // Returns false only when no message came within pollMs; every other message counts as true so
  // callers can tell an idle poll from a message.
  if (!xgui_GetMessageWithTime(&msg, pollMs)) return false;
  if (msg.message == XGUI_MSG_KEY) {
    *key = msg.wparam;
    return true;
  }
  *key = msg.message == XGUI_MSG_PAINT ? kPaintKey : kNoKey;
  return true;
}

}  // namespace tamrix

using namespace tamrix;

extern "C" {

void ap_input_PaintTitle(const char* title) {
  clear_lines(0, 0);
  const int w = xgui_ScreenWidth(), h = xgui_ScreenHeight();
  if ((w == 320 && h == 240) || (w == 160 && h == 120))
    xgui_SetTitle(title ? title : "");
  else
    text_centred(0, title ? title : "");
}

void ap_input_PaintHeader(const char* text) {
  clear_lines(1, 1);
  xgui_TextOut(0, text_top(1), text ? text : "");
}

void ap_input_PaintInput(const char* text) {
  clear_lines(2, 2);
  const char* t = text ? text : "";
  // Right-aligned with a 10-pixel margin, so digits grow leftward like a calculator.
  xgui_TextOut(xgui_ScreenWidth() - 10 - xgui_TextWidth(t), text_top(2), t);
}

void ap_input_PaintFooter(const char* text) {
  xgui_FillRect(0, line_y(3), xgui_ScreenWidth(), xgui_ScreenHeight() - line_y(3), XGUI_COLOR_WHITE);
  xgui_TextOut(0, text_top(3), text ? text : "");
}

// Returns the amount in hundredths, -1 on cancel or -2 on time-out; a timeoutMs of 0 or less waits
// without limit. A limit of 0 or less accepts no digits.
int64_t ap_inputamount_page(const char* title, int maxDigits, int timeoutMs) {
  const int limit = maxDigits < kAmountDigitsMax ? maxDigits : kAmountDigitsMax;
  int64_t amount = 0;
  std::string footer = ap_text::kFixTypo.gbk;
  // One time-out for the whole page, counted from its opening: keys do not
  // extend it, so the caller's bound holds however slowly they come.
  const uint32_t start = osl_RunTick();
  // The first pass of the loop gets this paint message and draws the whole page before any key is
  // read.
  xgui_PostMessage(XGUI_MSG_PAINT, 0, 0);
  for (;;) {
    if (timeoutMs > 0 && osl_CheckTimeover(start, static_cast<uint32_t>(timeoutMs))) return -2;
    int key = kNoKey;
    // Idle polls and unrelated messages skip the repaint below, so the screen is drawn only after
    // a key or a paint.
    if (!key_wait(10, &key) || key == kNoKey) continue;
    if (key != kPaintKey) {
      // Every key first resets the footer to the default hint, so an error shows only until the
      // next key.
      footer = ap_text::kFixTypo.gbk;
      if (key >= '0' && key <= '9') {
        // Example: with limit 3 and amount 123, another digit is refused and the footer shows the
        // limit.
        if (digits_of(amount) < limit)
          amount = amount * 10 + (key - '0');
        else
          footer = fmt(ap_text::kAmountTooLong.gbk, limit);
      } else if (key == XGUI_KEY_BACKSPACE) {
        amount /= 10;
      } else if (key == XGUI_KEY_ENTER) {
        // Enter with zero keeps the page open and shows the zero-amount text.
        if (amount != 0) return amount;
        footer = ap_text::kAmountZero.gbk;
      } else if (key == XGUI_KEY_CANCEL) {
        return -1;
      } else {
        footer = ap_text::kAmountWrong.gbk;
      }
    } else {
      xgui_ClearScreen();
      ap_input_PaintTitle(title);
      ap_input_PaintHeader(ap_text::kEnterAmount.gbk);
    }
    char text[32];
    // Example: amount 12345 shows as "123.45"; 7 shows as "0.07".
    std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(amount) / 100.0);
    ap_input_PaintInput(text);
    ap_input_PaintFooter(footer.c_str());
  }
}

}  // extern "C"

namespace {

// The prompt of the card page from its flags, its first character made "请".
std::string card_prompt(int flags) {
  struct Part {
    int flag;
    const char* gbk;
  };
  // Parts join in this order, so with all four flags set the prompt starts with the tap text; with
  // no flag set it stays empty.
  const Part parts[] = {{AP_CARD_TAP, ap_text::kOrTap.gbk},
                        {AP_CARD_INSERT, ap_text::kOrInsert.gbk},
                        {AP_CARD_SWIPE, ap_text::kOrSwipe.gbk},
                        {AP_CARD_KEYED, ap_text::kOrKeyCard.gbk}};
  std::string prompt;
  for (const auto& p : parts)
    if (flags & p.flag) prompt += p.gbk;
  // Every part starts with one two-byte character.
  if (prompt.size() >= 2) prompt.replace(0, 2, ap_text::kPlease.gbk);
  return prompt;
}

// Shows a GBK text centred from `line`, over two lines when it is 19 bytes
// or longer (never splitting a two-byte character); returns the next line.
int show_split(int line, const std::string& text, size_t splitAt) {
  // Callers pass 19 as splitAt; shorter texts stay on one line.
  if (text.size() < splitAt) {
    text_centred(line, text.c_str());
    return line + 1;
  }
  size_t cut = 0;
  while (cut < text.size() / 2) cut += (static_cast<unsigned char>(text[cut]) >= 0x80) ? 2 : 1;
  text_centred(line, text.substr(0, cut).c_str());
  text_centred(line + 1, text.substr(cut).c_str());
  return line + 2;
}

void paint_card_page(const char* title, const char* second, const std::string& prompt, const std::string& number) {
  xgui_ClearScreen();
  ap_input_PaintTitle(title);
  int line = 1;
  if (second) text_centred(line++, second);
  line = show_split(line, prompt, 19);
  if (!number.empty()) {
    // Keyed numbers show 16 digits per line; at most 19 digits means at most two lines.
    text_centred(line, number.substr(0, 16).c_str());
    if (number.size() > 16) text_centred(line + 1, number.substr(16).c_str());
  }
}

// Read from the ini file on each F1 press, so a changed setting takes effect without restarting
// the page.
bool test_card_key_enabled() { return read_profile_int("pages", "test_card_key", 0, "data\\sysCfg.ini") == 1; }

// Tracks of the card the test key stands for.
void fill_test_card(ApCardInput* in) {
  std::snprintf(in->track1, sizeof in->track1, "%s", "B6037991234567890^TEST/CARD^29121010000000000000");
  std::snprintf(in->track2, sizeof in->track2, "%s", "6037991234567890=29121010000000000000");
}

}  // namespace

extern "C" {

// Returns 1 keyed number, 2 swipe or test card, 3 chip card, 4 contactless card, 5 time-out, 6
// several contactless cards, and 0 on cancel or when the application's stop flag is 1.
int ap_inputcard_page_show(const char* title, const char* second, int flags) {
  std::memset(&g_cardInput, 0, sizeof g_cardInput);
  // Empties the magnetic reader so a swipe made before the page opened is not taken.
  qd_mag_flush();
  const std::string prompt = card_prompt(flags);
  std::string number;
  const uint32_t start = osl_RunTick();
  paint_card_page(title, second, prompt, number);
  for (;;) {
    if (osl_CheckTimeover(start, kCardTimeoutMs)) return 5;
    int key = kNoKey;
    // Readers are polled only when no key came within 500 ms (or a non-key message came), so each
    // idle round takes up to half a second.
    if (!key_wait(500, &key) || key == kNoKey) {
      // The application stops a running search through the stop flag.
      if (GetSelectCardStatu() == 1) return 0;
      // Tracks are read straight into g_cardInput; a successful read beeps for 50 ms.
      if ((flags & AP_CARD_SWIPE) && qd_mag_read(g_cardInput.track1, g_cardInput.track2, g_cardInput.track3) == 1) {
        osl_beep(50);
        return 2;
      }
      if ((flags & AP_CARD_INSERT) && icc_present(0) == 1) return 3;
      if (flags & AP_CARD_TAP) {
        int r = Rf_Check_CardIsExist(0);
        if (r == 0) return 4;
        if (r == QD_RFID_MULTI) return 6;
      }
      continue;
    }
    if (key == kPaintKey) {
      paint_card_page(title, second, prompt, number);
    } else if (key == XGUI_KEY_F2 && (flags & AP_CARD_INSERT)) {
      return 3;
    } else if (key == XGUI_KEY_F3 && (flags & AP_CARD_TAP)) {
      return 4;
    } else if (key == XGUI_KEY_F1 && (flags & AP_CARD_SWIPE) && test_card_key_enabled()) {
      fill_test_card(&g_cardInput);
      return 2;
    } else if (key >= '0' && key <= '9' && (flags & AP_CARD_KEYED)) {
      // Digits past 19 are dropped but the page is still repainted.
      if (number.size() < kCardDigitsMax) number += static_cast<char>(key);
      paint_card_page(title, second, prompt, number);
    } else if (key == XGUI_KEY_BACKSPACE && (flags & AP_CARD_KEYED)) {
      if (!number.empty()) number.pop_back();
      paint_card_page(title, second, prompt, number);
    } else if (key == XGUI_KEY_ENTER && (flags & AP_CARD_KEYED)) {
      // Example: 12 digits bring up the too-short box and the page is repainted; 13 are copied
      // into cardNo and returned.
      if (number.size() >= kCardDigitsMin) {
        std::snprintf(g_cardInput.cardNo, sizeof g_cardInput.cardNo, "%s", number.c_str());
        return 1;
      }
      xgui_MessageBox(ap_text::kNotice.gbk, ap_text::kCardTooShort.gbk, ap_text::kConfirm.gbk, 0);
      paint_card_page(title, second, prompt, number);
    } else if (key == XGUI_KEY_CANCEL) {
      return 0;
    }
  }
}

ApCardInput* ap_getcardinputInfo(void) { return &g_cardInput; }

void ap_setinputtype(void* type) { g_inputType = type; }

void* ap_getinputtype(void) {
  void* t = g_inputType;
  g_inputType = nullptr;
  return t;
}

// Returns 1 when the chip reader reports a card, otherwise 0.
int ap_ic_Check_CardIsExist(void) { return icc_present(0) == 1 ? 1 : 0; }

// Maps the contactless check to 1 for one card, 2 for several cards and -1 for anything else.
int ap_rf_Check_CardIsExist(void) {
  int r = Rf_Check_CardIsExist(0);
  if (r == 0) return 1;
  return r == QD_RFID_MULTI ? 2 : -1;
}

int ap_select_page_ex(const char* title, const char* const* items, int count, int timeoutMs, int firstSel) {
  XguiMenu* menu = xgui_menu_Create(title, timeoutMs);
  // Null item arrays or null entries show as empty lines; each item's id is its index, so the
  // result is the index chosen.
  for (int i = 0; i < count; i++) xgui_menu_AppendMenu(menu, items && items[i] ? items[i] : "", i);
  xgui_menu_SetCurSel(menu, firstSel);
  int r = xgui_menu_domodal(menu);
  // The menu's time-out value is turned into -2; every other result passes through unchanged.
  return r == XGUI_MENU_TIMEOUT ? -2 : r;
}

int ap_select_page(const char* title, const char* const* items, int count, int timeoutMs) {
  return ap_select_page_ex(title, items, count, timeoutMs, 0);
}

}  // extern "C"
