// The graphical customer menu on the GUI library: one page canvas over the
// root canvas with four picture buttons in two rows of two, and a frame of
// four orange bars around the chosen item.
#include "ui_custmenu.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cfg_records.h"
#include "ui_device.h"
#include "ui_menu_texts.h"
#include "ui_msg.h"
#include "ui_page.h"

CustMenuItem g_items[UI_CUST_ITEM_ROWS];
XuiWindow* g_menuWindow[UI_CUST_ITEMS];
int max_window = 0;
XuiImg* imgBg = nullptr;
XuiButtonStat btnStatNormal;
XuiButtonStat btnStatPressed;
int currentPage = 0;
int currentPosition = 0;

namespace {

constexpr const char* titleList[] = {ui::text::kCustItem1, ui::text::kCustItem2, ui::text::kCustItem3,
                                     ui::text::kCustItem4};
constexpr const char* imageList[] = {"./res/item1.png", "./res/item2.png", "./res/item3.png", "./res/item4.png",
                                     "./res/item5.png"};
constexpr int kItemsPerPage = 4;
constexpr int kButtonWidth = 95;
constexpr int kButtonHeight = 127;
constexpr XuiColor kFrameColour = 0xFFFBA90Cu;  // orange
constexpr uint32_t kTimeoutMs = 20000;
constexpr uint32_t kBoxMs = 5000;
constexpr uint32_t kPollSleepMs = 5;

enum LinuxKey { kKey1 = 2, kKey4 = 5, kKeyEnter = 28, kKeyUp = 103, kKeyDown = 108, kKeyCancel = 223 };

int g_built = 0;      // pages built (once)
int g_builtOnRoot = 0;  // id of the root canvas the pages were built on

void buildPage() {
  XuiWindow* root = XuiRootCanvas();
  if (!root) return;
  genMenus();
  g_builtOnRoot = root->id;
  max_window = (UI_CUST_ITEMS + kItemsPerPage - 1) / kItemsPerPage;
  imgBg = XuiImgLoadFromFile(root->width < 320 ? "./res/bg_240x320.png" : "./res/bg_320x240.png");
  for (int p = 0; p < max_window; ++p) {
    g_menuWindow[p] = XuiCreateCanvas(root, 0, 0, root->width, root->height);
    XuiCanvasSetBackground(g_menuWindow[p], 0, imgBg, color_bg);
  }
  int x = 30, y = 2;
  for (int i = 0; i < UI_CUST_ITEMS; ++i) {
    CustMenuItem& item = g_items[i];
    int page = i / kItemsPerPage;
    if (!dmgDisp_AllIsEnglish(item.title)) {
      char* utf8 = Cp1256ToUtf8Ext(item.title);
      if (utf8) {
        ui::copyText(item.title, sizeof item.title, utf8);
        std::free(utf8);
      }
    }
    XuiButtonStat look{};
    look.img = item.image;
    look.img_x = 0;
    look.img_y = 0;
    look.img_style = 2;
    look.bg = color_bg;
    look.font = sg_font;
    look.text = item.title;
    look.text_x = (kButtonWidth - XuiTextWidth(sg_font, 16, item.title)) / 2 - 9;
    look.text_y = 85;
    look.text_size = 20;
    btnStatNormal = look;  // the library copies the looks
    btnStatPressed = look;
    item.x = x;
    item.y = y + 15;
    item.page = page;
    XuiWindow* button = XuiCreateButton(g_menuWindow[page], x, y - 11, kButtonWidth, kButtonHeight);
    XuiButtonSetKey(button, item.id);
    XuiButtonSetStat(button, 0, &btnStatNormal);
    XuiButtonSetStat(button, 1, &btnStatPressed);
    XuiShowWindow(button, 1, 0);
    x += 180;
    if (i % kItemsPerPage == 1) {
      y += 100;
      x = 30;
    }
  }
  ++g_built;
}

uint8_t leave(uint8_t result) {
  hideMenu();
  XuiClearKey();
  return result;
}

}  // namespace

extern "C" void genMenus(void) {
  for (int i = 0; i < UI_CUST_ITEMS; ++i) {
    g_items[i].id = i + 1;
    ui::copyText(g_items[i].title, sizeof g_items[i].title, titleList[i]);
    XuiImgFree(g_items[i].image);
    g_items[i].image = XuiImgLoadFromFile(imageList[i]);
  }
}

extern "C" void btnSelect(XuiWindow* canvas, int x, int y, int width, int height, int marginX, int marginY) {
  if (!canvas) return;
  int left = x - marginX < 0 ? 0 : x - marginX;
  int top = y - marginY < 0 ? 0 : y - marginY;
  int right = x + width + marginX > canvas->width ? canvas->width : x + width + marginX;
  int bottom = y + height + marginY > canvas->height ? canvas->height : y + height + marginY;
  XuiClearArea(canvas, 0, 0, canvas->width, canvas->height);
  struct Bar {
    int x, y, w, h;
  };
  const Bar bars[] = {
      {left, top, right - left, y - top},                          // top
      {left, top, x - left, bottom - top},                         // left
      {left, y + height, right - left, bottom - (y + height)},     // bottom
      {x + width, top, right - (x + width), bottom - top},         // right
  };
  for (const Bar& b : bars)
    if (b.w > 0 && b.h > 0) XuiCanvasDrawRect(canvas, b.x, b.y, b.w, b.h, kFrameColour, 0, 1);
}

extern "C" void hideMenu(void) {
  for (int p = 0; p < max_window; ++p)
    if (g_menuWindow[p]) XuiShowWindow(g_menuWindow[p], 0, 0);
}

extern "C" void handleKey(int key) {
  int old = currentPosition;
  if (key == kKeyUp)
    currentPosition = currentPosition == 0 ? UI_CUST_ITEMS - 1 : currentPosition - 1;
  else if (key == kKeyDown)
    currentPosition = currentPosition + 1 >= UI_CUST_ITEMS ? 0 : currentPosition + 1;
  else
    return;
  const CustMenuItem& item = g_items[currentPosition];
  if (item.page != g_items[old].page) {
    XuiShowWindow(g_menuWindow[item.page], 1, 0);
    XuiShowWindow(g_menuWindow[g_items[old].page], 0, 0);
    currentPage = item.page;
  }
  btnSelect(g_menuWindow[item.page], item.x, item.y, 100, 95, 5, 5);
}

extern "C" uint8_t showMenu(MenuEventId* outId) {
  currentPosition = 0;
  currentPage = 0;
  XuiShowWindow(g_menuWindow[0], 1, 0);
  btnSelect(g_menuWindow[0], g_items[0].x, g_items[0].y, 85, 95, 5, 5);
  unsigned int start = GetTimerCount();
  XuiClearKey();
  for (;;) {
    // Key presses do not restart this time.
    if (GetTimerCount() - start > kTimeoutMs - 1) {
      leave(0);
      uiDisplayShowMessageWithID(UI_BOX_TIME_IS_UP, UI_WAIT_ENTER_ESC, kBoxMs);
      return 2;
    }
    if (!XuiHasKey()) {
      dmgBasic_DelayMs(kPollSleepMs);
      continue;
    }
    int key = XuiGetKey();
    if (key == kKeyUp || key == kKeyDown) {
      handleKey(key);
      XuiClearKey();
    } else if (key >= kKey1 && key <= kKey4) {
      if (outId) *outId = g_items[key - kKey1].id;
      return leave(0);
    } else if (key == kKeyEnter) {
      if (outId) *outId = g_items[currentPosition].id;
      return leave(0);
    } else if (key == kKeyCancel) {
      return leave(1);
    }
  }
}

extern "C" uint8_t generateMenu(MenuEventId* outId, const uint8_t*) {
  // The page is built once; a GUI library opened again since then has
  // closed the page's windows, so they are made anew on its root.
  XuiWindow* root = XuiRootCanvas();
  if (g_built != 0 && root && root->id != g_builtOnRoot) {
    g_built = 0;
    for (auto& w : g_menuWindow) w = nullptr;
    XuiImgFree(imgBg);
    imgBg = nullptr;
  }
  if (g_built == 0) buildPage();
  if (!g_menuWindow[0]) return 1;  // no screen to show the page on
  return showMenu(outId);
}

extern "C" uint8_t menuShowCustomerMenu(MenuEventId* outId, const uint8_t* unused) {
  if (sGVar.terminal.byKeysInjected == 0) {
    uiDisplayShowMessageWithID(UI_BOX_INJECT_KEYS, UI_WAIT_ENTER_ESC, kBoxMs);
    return 1;
  }
  if (sGVar.terminal.byTerminalActive == 0) {
    uiDisplayShowMessageWithID(UI_BOX_START_UP_TERMINAL, UI_WAIT_ENTER_ESC, kBoxMs);
    return 1;
  }
  if (dmgBasic_BatteryCheck() < 2 && dmgBasic_CheckCharger() < 0) {
    uiDisplayShowMessageWithID(UI_BOX_BATTERY_LOW, UI_WAIT_ENTER_ESC, kBoxMs);
    return 1;
  }
  uint8_t r = generateMenu(outId, unused);
  if (r != 0) return r;
  if (outId && *outId == 4) menuCustomerChargeMenu(outId);
  return dmgNet_StartPerDialing() == 0 ? 0 : 1;
}
