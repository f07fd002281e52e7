// The library's own screens: the card-entry page, the PIN and numeric entry
// pages, and short messages. Every page runs the platform's message loop.
#include <cstdio>
#include <cstring>
#include <string>

#include "emvflow_internal.h"
#include "osl_pub.h"
#include "qd_driver.h"
#include "tamrix.h"
#include "xgui.h"

namespace emvflow {
namespace {

constexpr int kPollMs = 10;
constexpr int kDualDisplayType = 29;   // customer display (0) beside the main one (1)
constexpr int kCustomerDisplay = 0;
constexpr int kMainDisplay = 1;
constexpr size_t kPromptSplit = 20;    // characters of a card-page prompt line
constexpr int kLogoGap = 15;           // pixels between the prompt and the contactless logo
constexpr const char* kRfLogo = "data\\rf.bmp";
constexpr const char* kStatusDelete = "DEL to delete";
constexpr const char* kStatusCancel = "DEL to Cancel";

// Top of text line `line`, the glyphs centred in the line's band.
int line_top(int line) { return line * xgui_LineHeight() + (xgui_LineHeight() - xgui_FontHeight()) / 2; }

// A text centred on a line (from the left edge when wider than the screen).
void centred(int line, const std::string& text) {
  const int x = (xgui_ScreenWidth() - xgui_TextWidth(text.c_str())) / 2;
  xgui_TextOut(x > 0 ? x : 0, line_top(line), text.c_str());
}

// A text on a line: align 0 left, 1 centred, 2 right.
void aligned(int line, const char* text, int align) {
  const int w = xgui_TextWidth(text);
  const int x = align == 1 ? (xgui_ScreenWidth() - w) / 2 : align == 2 ? xgui_ScreenWidth() - w : 0;
  xgui_TextOut(x > 0 ? x : 0, line_top(line), text);
}

// Shows a text centred from `line`, split after `at` characters.
void centred_split(int line, const std::string& text, size_t at) {
  centred(line, text.substr(0, at));
  if (text.size() > at) centred(line + 1, text.substr(at));
}

// Key 65 stands for a swiped test card only where the settings allow it: a
// terminal in service must not accept a card nobody presented.
bool test_card_key_enabled() { return read_profile_int("pages", "test_card_key", 0, "data\\sysCfg.ini") == 1; }

// The registered UseCardMsg when there is one (not on the two-display
// device), else the default page.
void paint_card_page(const CardIn* in, const char* prompt, int flags) {
  const UseCardMsg& m = g_hooks.useCard;
  if (g_hooks.useCardOn && qd_get_devtype() != kDualDisplayType) {
    xgui_ClearScreen();
    char text[31];
    std::snprintf(text, sizeof text, "%.30s", m.line[0].text);
    if (m.line[0].align == 0 || m.line[0].align == 2)
      aligned(0, text, m.line[0].align);
    else
      xgui_SetTitle(text);
    for (int i = 1; i < 4; i++) {
      std::snprintf(text, sizeof text, "%.30s", m.line[i].text);
      aligned(i, text, m.line[i].align == 1 || m.line[i].align == 2 ? m.line[i].align : 0);
    }
    return;
  }
  inputcard_pagepaint(in, prompt, flags);
}

// The contactless logo centred with its top at y; nothing when the picture
// is missing.
void rf_logo(int y) {
  int w = 0, h = 0;
  if (xgui_PictureSize(kRfLogo, &w, &h) != 0) return;
  const int x = (xgui_ScreenWidth() - w) / 2;
  xgui_ShowPicture(x > 0 ? x : 0, y, kRfLogo);
}

// The prompt centred from `line` (split onto the next line after 20
// characters); the top of the line after it.
int prompt_lines(int line, const std::string& p) {
  centred_split(line, p, kPromptSplit);
  const int last = p.size() > kPromptSplit ? line + 1 : line;
  return line_top(last) + xgui_FontHeight();
}

// The card-entry page: polls the readers the flags allow every 10 ms until a
// card comes, a key decides or the time-out passes. `useCardMsg` false
// ignores the registered page (the RuPay second tap has its own prompt).
int card_page(CardIn* in, const char* prompt, char* tracks, int timeoutMs, int flags, bool useCardMsg) {
  const bool saved = g_hooks.useCardOn;
  if (!useCardMsg) g_hooks.useCardOn = false;
  qd_mag_flush();
  xgui_PostMessage(XGUI_MSG_PAINT, 0, 0);
  const uint32_t start = osl_RunTick();
  int result = 5;
  for (;;) {
    if (timeoutMs > 0 && osl_CheckTimeover(start, static_cast<uint32_t>(timeoutMs))) break;
    XguiMsg msg{};
    if (!xgui_GetMessageWithTime(&msg, kPollMs)) {
      if ((flags & 1) && emvapi_check_magtek(tracks)) {
        result = 2;
        break;
      }
      if ((flags & 2) && emvapi_check_ic()) {
        result = 3;
        break;
      }
      if ((flags & 4) && emvapi_check_rf() >= 0) {
        result = 4;
        break;
      }
      continue;
    }
    if (msg.message == XGUI_MSG_PAINT) {
      paint_card_page(in, prompt, flags);
    } else if (msg.message == XGUI_MSG_KEY) {
      if (msg.wparam == XGUI_KEY_F2) {
        result = 3;
        break;
      }
      if (msg.wparam == XGUI_KEY_F3) {
        result = 4;
        break;
      }
      if (msg.wparam == XGUI_KEY_CANCEL) {
        result = 0;
        break;
      }
      if (msg.wparam == XGUI_KEY_F1 && test_card_key_enabled() && tracks) {
        // Tracks of the card the test key stands for.
        std::snprintf(tracks + 100, 140, "%s", "6037991234567890=29121010000000000000");
        std::snprintf(tracks + 240, 140, "%s", "996037991234567890=000000000000000000000000000000000000");
        result = 2;
        break;
      }
    }
  }
  g_hooks.useCardOn = saved;
  return result;
}

// How a numeric page is laid out: the entry pages (prompt on line 1, input
// right-aligned on line 2, status text) or the plain number page (the input
// left on line 1, soft keys on the last line).
enum class Layout { kEntry, kNumber };

// The numeric entry page; 0 accepted, -1 cancelled, -2 timed out. The
// input starts as `initial`.
int number_page(const NumInputPage& p, const char* statusText, const char* secondPrompt, Layout layout,
                const char* initial = nullptr) {
  std::string text = initial ? std::string(initial, strnlen(initial, p.max_len > 0 ? p.max_len : 0)) : "";
  std::string status = statusText;
  static const char* const kLetters[10] = {"", "", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
  constexpr uint32_t kMultiTapMs = 500;
  int lastKey = -1;
  uint32_t lastTick = 0, start = osl_RunTick();
  xgui_PostMessage(XGUI_MSG_PAINT, 0, 0);
  auto paint = [&] {
    xgui_ClearScreen();
    xgui_SetTitle(p.title ? p.title : "");
    const std::string shown = p.mask ? std::string(text.size(), '*') : text;
    if (layout == Layout::kNumber) {
      aligned(1, shown.c_str(), 0);
      const int last = xgui_ScreenHeight() / xgui_LineHeight() - 1;
      aligned(last, "cancel", 0);
      aligned(last, "confirm", 2);
      return;
    }
    aligned(1, p.prompt ? p.prompt : "", 0);
    if (secondPrompt && p.fifth_line == 0) aligned(3, secondPrompt, 0);
    aligned(2, shown.c_str(), 2);
    aligned(p.fifth_line ? 4 : 5, status.c_str(), 0);
  };
  auto accept = [&] {
    std::memcpy(p.out, text.c_str(), text.size() + 1);
    wipe(&text[0], text.size());
    return 0;
  };
  for (;;) {
    if (p.timeout_ms > 0 && osl_CheckTimeover(start, static_cast<uint32_t>(p.timeout_ms))) {
      wipe(&text[0], text.size());
      return -2;
    }
    XguiMsg msg{};
    if (!xgui_GetMessageWithTime(&msg, 100)) continue;
    if (msg.message == XGUI_MSG_PAINT) {
      paint();
      continue;
    }
    if (msg.message != XGUI_MSG_KEY) continue;
    const int key = msg.wparam;
    if (p.key_sound) argot_keyinput(key);
    status = statusText;
    const uint32_t now = osl_RunTick();
    if (key >= '0' && key <= '9') {
      const int d = key - '0';
      if (p.multi_tap && key == lastKey && now - lastTick < kMultiTapMs && d >= 2 && !text.empty()) {
        // The same key again: the next letter of the key, then the digit.
        const std::string letters = kLetters[d];
        const char last = text.back();
        const size_t at = letters.find(last);
        text.back() = last == key ? letters[0] : at + 1 < letters.size() ? letters[at + 1] : static_cast<char>(key);
      } else if (static_cast<int>(text.size()) < p.max_len) {
        text += static_cast<char>(key);
      } else {
        char b[32];
        std::snprintf(b, sizeof b, "Longest %d", p.max_len);
        status = b;
      }
      lastKey = key;
      lastTick = now;
    } else if (key == XGUI_KEY_BACKSPACE) {
      if (!text.empty()) text.pop_back();
      lastKey = -1;
    } else if (key == XGUI_KEY_ENTER) {
      const int n = static_cast<int>(text.size());
      if (layout == Layout::kNumber ? n >= p.min_len && n <= p.max_len
                                    : (n == 0 && p.bypass == 1) || (n > 0 && n >= p.min_len))
        return accept();
      char b[32];
      std::snprintf(b, sizeof b, "Shortest %d", p.min_len);
      status = b;
    } else if (key == XGUI_KEY_CANCEL) {
      wipe(&text[0], text.size());
      return -1;
    }
    paint();
  }
}

}  // namespace

// A PIN page: the registered texts when enabled, else the default prompt
// with the amount. 0 with the digits in `pin`, -1 cancelled, -2 timed out.
int pin_page(bool online, int kind, int bypass, char* pin, int minLen, int maxLen, int timeoutMs) {
  const PinInputMsg& m = online ? g_hooks.onlineMsg : g_hooks.offlineMsg;
  const bool own = online ? g_hooks.onlineMsgOn : g_hooks.offlineMsgOn;
  std::string prompt, amountText;
  if (own) {
    prompt.assign(m.prompt, strnlen(m.prompt, sizeof m.prompt));
    amountText.assign(m.second, strnlen(m.second, sizeof m.second));
  } else {
    prompt = online ? "Enter online PIN"
                    : kind == 3 ? "Enter offline PIN" : kind == 2 ? "offline PIN again" : kind == 1 ? "last offline PIN" : "Please enter PIN";
    char b[40];
    std::snprintf(b, sizeof b, "%.2f%s", static_cast<double>(g_read.amount) / 100.0, g_read.amount ? get_CurCode() : "");
    amountText = b;
  }
  NumInputPage p{g_read.title, prompt.c_str(), timeoutMs, maxLen, minLen, bypass, pin, 0, 1, 0, 0};
  if (own) return inputNumberString_page_ex(&p, amountText.c_str(), nullptr);
  return number_page(p, kStatusDelete, amountText.c_str(), Layout::kEntry);
}

// A short message centred on line 2, left up for `ms` (0: returns at once).
void msg_box(const char* title, const char* text, int ms) {
  xgui_ClearScreen();
  if (title) xgui_SetTitle(title);
  centred(2, text ? text : "");
  if (ms > 0) osl_sleep(ms);
}

}  // namespace emvflow

using namespace emvflow;

extern "C" {

int emv_card_page_showd(CardIn* in, const char* prompt, char* tracks, int timeoutMs, int flags) {
  return card_page(in, prompt, tracks, timeoutMs, flags, true);
}

int emv_card_page_showd_ex(CardIn* in, const char* prompt, char* tracks, int timeoutMs, int flags) {
  return card_page(in, prompt, tracks, timeoutMs, flags, false);
}

int emv_card_loop(int flags) {
  if ((flags & 1) && emvapi_check_magtek(track_info)) return 2;
  if ((flags & 2) && emvapi_check_ic()) return 3;
  if ((flags & 4) && emvapi_check_rf() >= 0) return 4;
  return 0;
}

int OnlinePin_page(int bypass, char* pin, const char* amount, int minLen, int maxLen, int timeoutMs, int mask) {
  NumInputPage p{g_read.title, "Enter online PIN", timeoutMs, maxLen > 0 ? maxLen : 12, minLen > 0 ? minLen : 4, bypass,
                 pin, 0, mask, 0, 0};
  int r;
  if (g_hooks.onlineMsgOn) {
    // The texts the application registered for the online PIN.
    const PinInputMsg& m = g_hooks.onlineMsg;
    const std::string prompt(m.prompt, strnlen(m.prompt, sizeof m.prompt));
    const std::string second(m.second, strnlen(m.second, sizeof m.second));
    p.prompt = prompt.c_str();
    r = inputNumberString_page_ex(&p, second.c_str(), nullptr);
  } else {
    r = number_page(p, kStatusDelete, amount, Layout::kEntry);
  }
  EMV_iReadingCardDisp(1);
  return r == -1 ? -7 : r == -2 ? -4 : 0;
}

int inputNumberString_page_en(NumInputPage* page) {
  if (!page || !page->out) return -1;
  return number_page(*page, kStatusDelete, nullptr, Layout::kEntry);
}

int inputNumberString_page_ex(NumInputPage* page, const char* second, const char* status) {
  if (!page || !page->out) return -1;
  return number_page(*page, status ? status : kStatusCancel, second, Layout::kEntry);
}

int emv_num_page(char* text, const char* title, int minLen, int maxLen, int timeoutMs, int mask) {
  if (!text || maxLen < 0) return -1;
  NumInputPage p{title, "", timeoutMs, maxLen, minLen, 0, text, 0, mask, 0, 0};
  return number_page(p, "", nullptr, Layout::kNumber, text);
}

int emvapi_check_magtek(char* tracks) {
  char t1[80] = {0}, t2[107] = {0}, t3[107] = {0};
  const bool swiped = qd_mag_read(t1, t2, t3) == 1;
  if (swiped && tracks) {
    std::snprintf(tracks, 100, "%s", t1);
    std::snprintf(tracks + 100, 140, "%s", t2);
    std::snprintf(tracks + 240, 140, "%s", t3);
  }
  wipe(t1, sizeof t1);
  wipe(t2, sizeof t2);
  wipe(t3, sizeof t3);
  return swiped ? 1 : 0;
}

int emvapi_check_ic(void) {
  icc_open(0);
  const int present = icc_present(0);
  icc_close(0);
  return present == 1 ? 1 : 0;
}

int emvapi_check_rf(void) { return qd_rfid_tcl_open(1); }

void inputcard_pagepaint(const CardIn* in, const char* prompt, int flags) {
  const std::string titleText = in ? field_text(in->title) : std::string();
  const char* title = titleText.c_str();
  // The read hands the record's own prompt field, which may fill its 52 bytes.
  const std::string p = !prompt ? std::string() : in && prompt == in->card_prompt ? field_text(in->card_prompt) : prompt;
  const int type = qd_get_devtype();
  if (type == kDualDisplayType && xgui_SelectDisplay(kCustomerDisplay) == 0) {
    // The customer sees the amount and where to present the card; the
    // main display keeps the title and the prompt.
    xgui_ClearScreen();
    xgui_SetTitle(title);
    char amount[40];
    const uint64_t minor = in ? digits_value(in->amount, 12) : g_read.amount;
    std::snprintf(amount, sizeof amount, "Amount:%0.2f", static_cast<double>(minor) / 100.0);
    aligned(1, amount, 0);
    centred(2, p);
    rf_logo(line_top(2) + xgui_FontHeight() + kLogoGap);
    xgui_SelectDisplay(kMainDisplay);
    xgui_ClearScreen();
    xgui_SetTitle(title);
    aligned(1, p.c_str(), 0);
    return;
  }
  xgui_ClearScreen();
  xgui_SetTitle(title);
  if ((type == 20 || type == 42 || type == 208 || type == kDualDisplayType) && (flags & 4)) {
    rf_logo(prompt_lines(1, p) + kLogoGap);
  } else {
    prompt_lines(2, p);
  }
}

void comm_msg_show_center(const char* text, int line, int pauseMs) {
  centred(line, text ? text : "");
  if (pauseMs > 0) osl_sleep(pauseMs);
}

void comm_page_msg_show(const char* text) {
  xgui_ClearScreen();
  std::string t = text ? text : "";
  int line = 0;
  for (size_t start = 0; start <= t.size() && line < 6; line++) {
    size_t nl = t.find('\n', start);
    std::string part = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!part.empty() && part.back() == '\r') part.pop_back();
    aligned(line, part.c_str(), 0);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

}  // extern "C"
