// Digit-by-digit editors for dates and times, and the numeric text page.
// An editor shows its value with the digit under the cursor highlighted; a
// digit key sets that digit when the position's rule allows it and moves
// on, the arrow keys move the cursor (both wrap), enter checks the whole
// value.
#include <cstdio>
#include <cstring>
#include <string>

#include "ap_pages.h"
#include "ap_texts.h"
#include "osl_pub.h"
#include "tamrix.h"
#include "tamrix_internal.h"
#include "xgui.h"

namespace {

using tamrix::kNoKey;
using tamrix::kPaintKey;

constexpr int kPollMs = 100;

// What an editor knows of its value: digits, where separators go, the rule
// of each position and the check on enter.
struct Editor {
  const char* prompt;
  std::string digits;
  const char* separators;  // printed after digit i when separators[i] != ' '
  // GBK message when `d` may not stand at `pos` of `digits`, else nullptr.
  const char* (*refuse)(const std::string& digits, int pos, int d);
  // GBK message and the cursor to show it with when the value is refused.
  const char* (*check)(const std::string& digits, int* cursor);
};

int two(const std::string& s, int pos) { return (s[pos] - '0') * 10 + (s[pos + 1] - '0'); }

// Month at `m` and day at `d` (or -1 when the editor has no day).
const char* refuse_month_day(const std::string& s, int pos, int digit, int m, int d) {
  if (pos == m && digit > 1) return ap_text::kRange01.gbk;
  if (pos == m + 1 && (s[m] - '0') * 10 + digit > 12) return ap_text::kRange02.gbk;
  if (d >= 0 && pos == d && digit > 3) return ap_text::kRange03.gbk;
  if (d >= 0 && pos == d + 1 && (s[d] - '0') * 10 + digit > 31) return ap_text::kRange01.gbk;
  return nullptr;
}

const char* check_month_day(const std::string& s, int m, int d, int* cursor) {
  const int month = two(s, m);
  if (month == 0 || month > 12) {
    *cursor = m;
    return month == 0 ? ap_text::kMonthZero.gbk : ap_text::kMonthOver.gbk;
  }
  if (d < 0) return nullptr;
  const int day = two(s, d);
  if (day == 0 || day > 31) {
    *cursor = d;
    return day == 0 ? ap_text::kDayZero.gbk : ap_text::kDayOver.gbk;
  }
  return nullptr;
}

// Years of the date editors are 2010-2029: the tens digit is 1 or 2.
const char* refuse_year(int pos, int digit) {
  return pos == 0 && (digit < 1 || digit > 2) ? ap_text::kRange12.gbk : nullptr;
}

const char* refuse_mmdd(const std::string& s, int pos, int d) { return refuse_month_day(s, pos, d, 0, 2); }
const char* check_mmdd(const std::string& s, int* c) { return check_month_day(s, 0, 2, c); }
const char* refuse_yymmdd(const std::string& s, int pos, int d) {
  const char* r = refuse_year(pos, d);
  return r ? r : refuse_month_day(s, pos, d, 2, 4);
}
const char* check_yymmdd(const std::string& s, int* c) { return check_month_day(s, 2, 4, c); }
const char* refuse_yymm(const std::string& s, int pos, int d) {
  const char* r = refuse_year(pos, d);
  return r ? r : refuse_month_day(s, pos, d, 2, -1);
}
const char* check_yymm(const std::string& s, int* c) { return check_month_day(s, 2, -1, c); }

const char* refuse_time(const std::string& s, int pos, int d) {
  if (pos == 0 && d > 2) return ap_text::kRange02.gbk;
  if (pos == 1 && s[0] == '2' && d > 4) return ap_text::kRange04.gbk;
  if ((pos == 2 || pos == 4) && d > 5) return ap_text::kRange05.gbk;
  return nullptr;
}
const char* check_time(const std::string& s, int* c) {
  if (two(s, 0) > 24) {
    *c = 1;
    return ap_text::kHourOver.gbk;
  }
  return nullptr;
}

std::string two_digits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", ((v % 100) + 100) % 100);
  return b;
}

void paint(const char* title, const Editor& e, int cursor, const char* footer) {
  xgui_ClearScreen();
  ap_input_PaintTitle(title);
  ap_input_PaintHeader(e.prompt);
  // The value, one character at a time, centred on line 2.
  std::string shown;
  for (size_t i = 0; i < e.digits.size(); i++) {
    shown += e.digits[i];
    if (e.separators[i] != ' ') shown += e.separators[i];
  }
  int x = (xgui_ScreenWidth() - xgui_TextWidth(shown.c_str())) / 2;
  const int top = tamrix::text_top(2);
  for (size_t i = 0; i < e.digits.size(); i++) {
    const char digit[2] = {e.digits[i], 0};
    const int w = xgui_TextWidth(digit);
    if (static_cast<int>(i) == cursor) {
      xgui_FillRect(x, tamrix::line_y(2), w, xgui_LineHeight(), XGUI_COLOR_BLUE);
      xgui_SetTextColor(XGUI_COLOR_WHITE, XGUI_COLOR_BLUE);
    }
    xgui_TextOut(x, top, digit);
    xgui_SetTextColor(XGUI_COLOR_BLACK, XGUI_COLOR_WHITE);
    x += w;
    if (e.separators[i] != ' ') {
      const char sep[2] = {e.separators[i], 0};
      xgui_TextOut(x, top, sep);
      x += xgui_TextWidth(sep);
    }
  }
  ap_input_PaintFooter(footer);
}

// Runs an editor: 0 when enter took the value (left in e.digits), -1 on
// cancel, -2 on time-out.
int run_editor(const char* title, Editor& e, int cursor, int timeoutMs) {
  const int n = static_cast<int>(e.digits.size());
  if (cursor < 0 || cursor >= n) cursor = 0;
  const char* footer = ap_text::kFixTypo.gbk;
  // One time-out for the page from its opening, as on the amount page.
  const uint32_t start = osl_RunTick();
  paint(title, e, cursor, footer);
  for (;;) {
    if (timeoutMs > 0 && osl_CheckTimeover(start, static_cast<uint32_t>(timeoutMs))) return -2;
    int key = kNoKey;
    if (!tamrix::key_wait(kPollMs, &key) || key == kNoKey) continue;
    footer = ap_text::kFixTypo.gbk;
    if (key >= '0' && key <= '9') {
      const char* r = e.refuse(e.digits, cursor, key - '0');
      if (r) {
        footer = r;
      } else {
        e.digits[static_cast<size_t>(cursor)] = static_cast<char>(key);
        cursor = (cursor + 1) % n;
      }
    } else if (key == XGUI_KEY_UP || key == XGUI_KEY_LEFT) {
      cursor = (cursor + n - 1) % n;
    } else if (key == XGUI_KEY_DOWN || key == XGUI_KEY_RIGHT) {
      cursor = (cursor + 1) % n;
    } else if (key == XGUI_KEY_CANCEL) {
      return -1;
    } else if (key == XGUI_KEY_ENTER) {
      const char* r = e.check(e.digits, &cursor);
      if (!r) return 0;
      footer = r;
    }
    paint(title, e, cursor, footer);
  }
}

OslDateTime now() {
  OslDateTime t{};
  osl_GetDateTime(&t);
  return t;
}

}  // namespace

extern "C" {

int ap_inputdate_MMDD_page(ApDateMMDD* rec, const char* title, int timeoutMs) {
  if (!rec) return -1;
  OslDateTime t = now();
  Editor e{ap_text::kEnterOrigDate.gbk, two_digits(t.month) + two_digits(t.day), "-   ", refuse_mmdd, check_mmdd};
  int r = run_editor(title, e, rec->cursor, timeoutMs);
  if (r == 0) {
    rec->month = two(e.digits, 0);
    rec->day = two(e.digits, 2);
  }
  return r;
}

int ap_inputdate_page(ApDateYYMMDD* rec, const char* title, int timeoutMs) {
  if (!rec) return -1;
  OslDateTime t = now();
  Editor e{ap_text::kEnterDate.gbk, two_digits(t.year) + two_digits(t.month) + two_digits(t.day), " - -  ",
           refuse_yymmdd, check_yymmdd};
  int r = run_editor(title, e, rec->cursor, timeoutMs);
  if (r == 0) {
    rec->year = two(e.digits, 0);
    rec->month = two(e.digits, 2);
    rec->day = two(e.digits, 4);
  }
  return r;
}

int ap_inputdate_YYMM_page(ApDateYYMM* rec, const char* title, int timeoutMs) {
  if (!rec) return -1;
  OslDateTime t = now();
  Editor e{ap_text::kEnterExpiry.gbk, two_digits(t.year) + two_digits(t.month), " /  ", refuse_yymm, check_yymm};
  int r = run_editor(title, e, rec->cursor, timeoutMs);
  if (r == 0) {
    rec->year = two(e.digits, 0);
    rec->month = two(e.digits, 2);
  }
  return r;
}

int ap_inputtime_page(ApTime* rec, const char* title, int timeoutMs) {
  if (!rec) return -1;
  OslDateTime t = now();
  Editor e{ap_text::kEnterTime.gbk, two_digits(t.hour) + two_digits(t.minute) + two_digits(t.second), " : :  ",
           refuse_time, check_time};
  int r = run_editor(title, e, rec->cursor, timeoutMs);
  if (r == 0) {
    rec->hour = two(e.digits, 0);
    rec->minute = two(e.digits, 2);
    rec->second = two(e.digits, 4);
  }
  return r;
}

int ap_inputNumberString_page(const char* title, const char* prompt, char* out, int minLen, int maxLen,
                              int timeoutMs) {
  if (!out || maxLen <= 0) return -1;
  std::string text;
  std::string footer = ap_text::kFixTypo.gbk;
  // One time-out for the page from its opening, as on the amount page.
  const uint32_t start = osl_RunTick();
  xgui_PostMessage(XGUI_MSG_PAINT, 0, 0);
  for (;;) {
    if (timeoutMs > 0 && osl_CheckTimeover(start, static_cast<uint32_t>(timeoutMs))) return -2;
    int key = kNoKey;
    if (!tamrix::key_wait(kPollMs, &key) || key == kNoKey) continue;
    if (key == kPaintKey) {
      xgui_ClearScreen();
      ap_input_PaintTitle(title);
      ap_input_PaintHeader(prompt);
    } else {
      footer = ap_text::kFixTypo.gbk;
      char msg[64];
      if (key >= '0' && key <= '9') {
        if (static_cast<int>(text.size()) < maxLen) {
          text += static_cast<char>(key);
        } else {
          std::snprintf(msg, sizeof msg, ap_text::kAmountTooLong.gbk, maxLen);
          footer = msg;
        }
      } else if (key == XGUI_KEY_BACKSPACE) {
        if (!text.empty()) text.pop_back();
      } else if (key == XGUI_KEY_CANCEL) {
        return -1;
      } else if (key == XGUI_KEY_ENTER) {
        if (static_cast<int>(text.size()) >= minLen) {
          std::memcpy(out, text.c_str(), text.size() + 1);
          return static_cast<int>(text.size());
        }
        std::snprintf(msg, sizeof msg, ap_text::kTooShort.gbk, minLen);
        footer = msg;
      }
    }
    ap_input_PaintInput(text.c_str());
    ap_input_PaintFooter(footer.c_str());
  }
}

}  // extern "C"
