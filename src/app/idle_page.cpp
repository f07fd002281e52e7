// The idle page: icons and three touch buttons redrawn once a minute (or
// after anything covered the screen); the shop name or the start-up notice
// and the pending-advice notice worked out on every pass. Rendering a line of
// text costs far more than the rest of a pass, so a line is drawn again only
// when its text changed or the page was cleared: an idle terminal then keeps
// well under 2 % of a core.
#include <cstdio>
#include <cstring>
#include <string>

#include "app.h"
#include "app_shell.h"
#include "app_texts.h"
#include "cfg_records.h"
#include "codepage.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "formatting.h"
#include "management.h"
#include "strhelp.h"
#include "trn_records.h"
#include "trn_store_forward.h"
#include "ui_icons.h"
#include "xui.h"

uint32_t g_dwLastDate = 0;
uint32_t g_dwLastTime = 0;

namespace {

XuiWindow* btnMenu = nullptr;
XuiWindow* btnSwipCard = nullptr;
XuiWindow* pspLogo = nullptr;
XuiImg* g_images[3] = {};  // faces of the three buttons

constexpr int kMenuKey = 139;  // KEYRetTable turns it into the menu key

XuiWindow* makeButton(XuiWindow* root, XuiImg* img, int x, int y, int w, int h) {
  XuiWindow* button = XuiCreateButton(root, x, y, w, h);
  if (!button) return nullptr;
  XuiButtonStat look{};
  look.img = img;
  look.img_style = 1;
  XuiButtonSetStat(button, 0, &look);
  XuiButtonSetStat(button, 1, &look);
  XuiButtonSetKey(button, kMenuKey);
  XuiShowWindow(button, 1, 0);
  return button;
}

bool sameMinute(uint32_t a, uint32_t b) { return (a >> 8) == (b >> 8); }

// The daily automatic terminal change: due on a day after the scheduled one,
// from the scheduled time on. The change renews the schedule.
void automaticTerminalChange() {
  char date[16] = {}, time[16] = {};
  dmgBasic_GetStrDate(date);
  dmgBasic_GetStrTime(time);
  const AutoSchedule& due = sGVar.schedule;
  if (std::strncmp(date, due.szDate, sizeof due.szDate) <= 0 || std::strncmp(time, due.szTime, sizeof due.szTime) < 0)
    return;
  dmgDisp_ClearScreen(255);
  app::wakeTerminal();
  appShowIdleButtons(0);
  zarvChangeTerminal(1);
}

// What each of the page's two text lines shows now; empty after a clear.
std::string g_shown[2];

void showLine(uint16_t line, const char* text, uint16_t attr) {
  if (g_shown[line] == text) return;
  if (!g_shown[line].empty()) dmgDisp_ClearScreen(line);
  if (text[0] != '\0') dmgDisp_DisplayTextAtLine(line, 0, text, attr, 0, DMG_DEFAULT_FONT_SIZE);
  g_shown[line] = text;
}

}  // namespace

extern "C" int main_menu_btn_on(void) {
  XuiWindow* root = XuiRootCanvas();
  if (!root) return 0;
  XuiWindow* bar = XuiStatusbarCanvas();
  const int W = root->width, H = root->height, S = bar ? bar->height : 0;
  // The pictures are loaded once and kept for the life of the program.
  XuiImg* menu = g_images[0] = XuiImgLoadFromFile("./res/BtnMenu.png");
  btnMenu = makeButton(root, menu, W - 55, H - S - 20, 80, 60);
  XuiImg* swipe = g_images[1] = XuiImgLoadFromFile("./res/swipCard.png");
  btnSwipCard = makeButton(root, swipe, 3, 1, swipe ? swipe->width : 0, swipe ? swipe->height : 0);
  if (XuiImg* logo = g_images[2] = XuiImgLoadFromFile("./res/zarv.png"))
    pspLogo = makeButton(root, logo, 10, H - S - 80, logo->width, 80);
  return 0;
}

extern "C" void appIdleButtonsOff(void) {
  for (XuiWindow** b : {&btnMenu, &btnSwipCard, &pspLogo}) {
    if (*b) XuiDestroyWindow(*b);
    *b = nullptr;
  }
  for (XuiImg*& img : g_images) {
    if (img) XuiImgFree(img);
    img = nullptr;
  }
}

extern "C" void appShowIdleButtons(int show) {
  for (XuiWindow* b : {btnMenu, btnSwipCard, pspLogo})
    if (b) XuiShowWindow(b, show ? 1 : 0, 0);
}

extern "C" void ulmosShowIdlePage(uint8_t* redraw) {
  const uint32_t date = dmgBasic_GetDate();
  const uint32_t time = dmgBasic_GetTime();
  if (*redraw || date != g_dwLastDate || !sameMinute(time, g_dwLastTime)) {
    // Before the page is drawn: the change covers the screen.
    automaticTerminalChange();
    dmgDisp_ClearScreen(255);
    g_shown[0].clear();
    g_shown[1].clear();
    WifiDispSignal();
    EthernetDispSignal();
    DispSignal();
    g_dwLastDate = date;
    g_dwLastTime = time;
    appShowIdleButtons(1);
  }

  char name[kIranSystemMaxOut + 1] = {};
  if (sGVar.terminal.byTerminalActive == 0) {
    std::snprintf(name, sizeof name, "%s", app::text::kIdleStartUp);
  } else {
    char* live = sGVar.merchant.szShopNameHex;
    live[sizeof sGVar.merchant.szShopNameHex - 1] = '\0';
    strTrimSpace(live);
    if (live[0] != '\0') {
      char hex[sizeof sGVar.merchant.szShopNameHex];
      std::memcpy(hex, live, sizeof hex);
      ConvertIranSystem(hex, name);
      strReverse(name);
    }
  }
  showLine(1, name, DMG_ATTR_CENTER);

  const char* notice = "";
  AdviceRecord advice{};
  if (onlineSrvTrnCheckAdviceExistence() && onlineSrvTrnGetAdviceTrnInfo(&advice)) {
    if (advice.byKind == TRN_ADVICE) notice = app::text::kIdleAdviceDue;
    else if (advice.byKind == TRN_REVERSAL) notice = app::text::kIdleReversalDue;
  }
  showLine(0, notice, DMG_ATTR_RIGHT);
  *redraw = 0;
}

extern "C" void showIdlePage(uint8_t* redraw) { ulmosShowIdlePage(redraw); }
