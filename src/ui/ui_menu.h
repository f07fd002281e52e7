/* Text menus: one engine pages through numbered rows, moves a highlight or
 * takes a row's digit, and returns the chosen row's event id. Builders
 * (menuGet...) fill a menu's title and rows; wrappers (menuShow...) run a
 * menu, open its sub-menus and free the rows. Results: 0 chosen (id in the
 * out id), 1 Esc (also a menu without rows or whose rows could not be
 * allocated), 2 no key for 30 s, 3 Back. */
#ifndef POSVANE_UI_MENU_H
#define POSVANE_UI_MENU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t MenuEventId;

enum { UI_MENU_TITLE_SIZE = 252, UI_MENU_IDLE_MS = 30000 };
enum { UI_MENU_CHOSEN = 0, UI_MENU_ESC = 1, UI_MENU_TIMEOUT = 2, UI_MENU_BACK = 3 };

typedef struct {
  char title[UI_MENU_TITLE_SIZE]; /* Windows-1256 */
  MenuEventId id;
} MenuRow;

/* The engine. `outId` is written only when a row is chosen. */
uint8_t menuShowMenu(const char* title, uint8_t count, const MenuRow* rows, MenuEventId* outId);

/* Builders: the title into `title` (UI_MENU_TITLE_SIZE bytes), rows
 * allocated with dmgBasic_AllocateMemory (NULL and count 0 when that fails);
 * the caller frees them with dmgBasic_FreeMemory. */
void menuGetTerminalMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetTerminalMerchantMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetTerminalReportMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetTerminalReportsReprintMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetTerminalReportsLastReprintMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetTerminalReportsBillDetailMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetSupervisorMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetConnectionType(char* title, MenuRow** rows, uint8_t* count);
void menuGetConnectionConfigMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetTmsMenu(char* title, MenuRow** rows, uint8_t* count);
void menuConnectionReportMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetCustomerMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetChargeCustomerMenu(char* title, MenuRow** rows, uint8_t* count);
void menuGetPurchaseCustomerMenu(char* title, MenuRow** rows, uint8_t* count);

/* Wrappers: the out id is set to 0 before each run of the menu. */
uint8_t menuShowTerminalMainMenu(MenuEventId* outId);
uint8_t menuShowTerminalMerchantMainMenu(MenuEventId* outId);
uint8_t menuShowTerminalReportMainMenu(MenuEventId* outId);
uint8_t menuShowTerminalReportsReprintMainMenu(MenuEventId* outId);
uint8_t menuShowTerminalReportsLastReprintMainMenu(MenuEventId* outId);
uint8_t menuShowTerminalReportsBillDetailMainMenu(MenuEventId* outId);
uint8_t menuShowSupervisorMainMenu(MenuEventId* outId);
uint8_t menuShowConnectionTypeMenu(MenuEventId* outId);
uint8_t menuShowConnectionConfigMenu(MenuEventId* outId);
uint8_t menuShowTmsMenu(MenuEventId* outId);
uint8_t menuShowConnectionReprtMenu(MenuEventId* outId);

/* Lists of plain texts, rows numbered 0, 1, 2 ... */
void menuGetSubMenu(const char* const* texts, MenuRow** rows, uint8_t count);
/* Runs such a list; the out id is -1 unless a row was chosen. */
uint8_t menuShowSubMenu(const char* title, const char* const* texts, uint8_t count, MenuEventId* outId);

/* Charge and top-up choices. Operators: 0 first mobile operator, 1 second,
 * 2 third. */
uint8_t menuCustomerChargeMenu(MenuEventId* outId); /* 100 direct top-up, 101 voucher, -1 none */
void menuOperatorCharge(int* index);
void menuOperatorTopup(int* index);
/* In: the operator index; out: the chosen amount row (-1 none). */
void menuAmountCharge(int* index, int* op);
/* 1 with the amount index and operator set, 0 when a choice was left. */
int menuShowChargeMenu(int* amountIndex, int* op);
/* 0 normal, 1 the operator's special kind, -1 none. */
int menuChargeType(int op);
/* The request's charge-type text (3 bytes: "01" normal, "02" special)
 * chooses the list; returns the chosen row (-1 none). */
int menuAmountTopup(int op, int* outOp, const char* chargeType);
/* Operator, kind (written as "01" or "02" into the request's 3-byte
 * charge-type text) and amount; 1 when all three were chosen. */
int menuShowTopupMenu(char* chargeType, int* amountIndex, int* op);

/* The merchant and supervisor menus ask the guards the application registers
 * (uiSetMenuGuards, ui_layer_hooks.h) before they open. */

#ifdef __cplusplus
}
#endif
#endif
