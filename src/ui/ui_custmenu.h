/* The graphical customer menu: four picture buttons (purchase, balance, bill
 * payment, charge) with an orange frame moved by up and down or a digit
 * pressed, shown after a card swipe. Built once, hidden between uses. */
#ifndef POSVANE_UI_CUSTMENU_H
#define POSVANE_UI_CUSTMENU_H

#include <stdint.h>

#include "ui_menu.h"
#include "xui.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { UI_CUST_ITEMS = 4, UI_CUST_ITEM_ROWS = 6 };

typedef struct {
  char title[252]; /* Windows-1256 as built, UTF-8 once the page exists */
  int32_t id;      /* 1 purchase, 2 balance, 3 bill payment, 4 charge */
  int32_t x;       /* frame target rectangle */
  int32_t y;
  int32_t page;
  XuiImg* image;
} CustMenuItem;

extern CustMenuItem g_items[UI_CUST_ITEM_ROWS];
extern XuiWindow* g_menuWindow[UI_CUST_ITEMS];
extern int max_window;
extern XuiImg* imgBg;
extern XuiButtonStat btnStatNormal;
extern XuiButtonStat btnStatPressed;
extern int currentPage;
extern int currentPosition;

/* 0 with the service id (1, 2, 3, or 100/101/-1 after the charge-kind
 * choice), 1 refused (no keys, not active, battery low), cancelled or the
 * pre-dial failed, 2 time-out (20 s). `unused` has no effect. */
uint8_t menuShowCustomerMenu(MenuEventId* outId, const uint8_t* unused);
uint8_t generateMenu(MenuEventId* outId, const uint8_t* unused);
void genMenus(void);
uint8_t showMenu(MenuEventId* outId);
void handleKey(int key);
void btnSelect(XuiWindow* canvas, int x, int y, int width, int height, int marginX, int marginY);
void hideMenu(void);

#ifdef __cplusplus
}
#endif
#endif
