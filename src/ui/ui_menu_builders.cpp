// The terminal's menus as tables (title, rows with their ids and the
// condition under which a row is listed), their builders and the wrappers
// that run them and open their sub-menus.
#include <atomic>
#include <cstring>
#include <iterator>

#include "cfg_records.h"
#include "ui_layer_hooks.h"
#include "ui_menu.h"
#include "ui_menu_texts.h"
#include "ui_page.h"

using namespace ui;
namespace t = ui::text;

// Returns every entry of ui_menu_texts.def as a pair of the macro name as a string and its text.
// The count is written through `count`, which must not be null.
const UiNamedText* uiMenuTexts(size_t* count) {
  static constexpr UiNamedText kAll[] = {
#define UI_TEXT(name, text) {#name, t::name},
#include "ui_menu_texts.def"
#undef UI_TEXT
  };
  *count = std::size(kAll);
  return kAll;
}

namespace {

// Condition under which a row is listed; listed() evaluates it each time a menu is built.
enum class When { Always, Printer, WifiLink, ModelJ9M };

struct RowDef {
  const char* text;
  MenuEventId id;
  When when;
  // Used instead of text when the terminal reports no printer.
  const char* textNoPrinter;  // nullptr: the same text
};

struct MenuDef {
  const char* title;
  const RowDef* rows;
  size_t count;
};

// N is deduced from the array, so a MenuDef's count always matches its rows.
template <size_t N>
constexpr MenuDef menu(const char* title, const RowDef (&rows)[N]) {
  return {title, rows, N};
}

// These ids are what the engine returns. The same ids pick the sub-menus in
// menuShowTerminalMainMenu.
constexpr RowDef kTerminalRows[] = {{t::kMenuMerchant, 1, When::Always, nullptr},
                                    {t::kMenuSupervisor, 2, When::Always, nullptr}};
// Three rows are conditional: merchant copy appears only with a printer, Wi-Fi only when some link
// uses Wi-Fi, and sleep only on model J9M.
constexpr RowDef kMerchantRows[] = {
    {t::kMenuReports, 20, When::Always, nullptr},     {t::kMenuTranLink, 120, When::Always, nullptr},
    {t::kMenuMerchantCopy, 31, When::Printer, nullptr}, {t::kMenuDeleteTrans, 50, When::Always, nullptr},
    {t::kMenuKeySound, 32, When::Always, nullptr},    {t::kMenuChangePin, 14, When::Always, nullptr},
    {t::kMenuWifi, 16, When::WifiLink, nullptr},      {t::kMenuSleep, 51, When::ModelJ9M, nullptr}};
constexpr RowDef kReportRows[] = {{t::kMenuReprint, 21, When::Always, nullptr},
                                  {t::kMenuBillDetail, 221, When::Always, nullptr},
                                  {t::kMenuCashTotal, 222, When::Always, nullptr},
                                  {t::kMenuColumnTrace, 223, When::Always, nullptr}};
constexpr RowDef kReprintRows[] = {{t::kMenuLastTrans, 215, When::Always, nullptr},
                                   {t::kMenuByTrace, 216, When::Always, nullptr}};
constexpr RowDef kLastReprintRows[] = {{t::kMenuPurchase, 211, When::Always, nullptr},
                                       {t::kMenuBill, 212, When::Always, nullptr},
                                       {t::kMenuDirectTopup, 213, When::Always, nullptr},
                                       {t::kMenuVoucher, 214, When::Always, nullptr}};
// Rows are shown in table order, so voucher (2214) comes before direct top-up (2213) here.
constexpr RowDef kBillDetailRows[] = {{t::kMenuPurchase, 2211, When::Always, nullptr},
                                      {t::kMenuBill, 2212, When::Always, nullptr},
                                      {t::kMenuVoucher, 2214, When::Always, nullptr},
                                      {t::kMenuDirectTopup, 2213, When::Always, nullptr}};
constexpr RowDef kSupervisorRows[] = {
    {t::kMenuChangeTerminal, 11, When::Always, nullptr}, {t::kMenuLinkKind, 127, When::Always, nullptr},
    {t::kMenuLinkSettings, 128, When::Always, nullptr},  {t::kMenuTms, 130, When::Always, nullptr},
    {t::kMenuResetPin, 15, When::Always, nullptr},       {t::kMenuSettle, 39, When::Always, nullptr},
    {t::kMenuDeleteReversal, 126, When::Always, nullptr}, {t::kMenuConfigReport, 129, When::Always, nullptr}};
constexpr RowDef kLinkTypeRows[] = {{t::kMenuTranLink, 120, When::Always, nullptr},
                                    {t::kMenuChangeTermLink, 122, When::Always, nullptr}};
constexpr RowDef kLinkConfigRows[] = {{t::kMenuTranLinkSettings, 35, When::Always, nullptr},
                                      {t::kMenuChangeTermSettings, 37, When::Always, nullptr}};
constexpr RowDef kTmsRows[] = {{t::kMenuTmsSettings, 42, When::Always, nullptr},
                               {t::kMenuTmsLink, 124, When::Always, nullptr},
                               {t::kMenuTmsConnect, 125, When::Always, nullptr}};
// On a printerless terminal these rows show the "show" texts instead of the "print" texts, with
// the same ids.
constexpr RowDef kConfigReportRows[] = {{t::kMenuPrintTerminal, 33, When::Always, t::kMenuShowTerminal},
                                        {t::kMenuPrintTranLink, 34, When::Always, t::kMenuShowTranLink},
                                        {t::kMenuPrintChangeTerm, 38, When::Always, t::kMenuShowChangeTerm},
                                        {t::kMenuPrintTms, 43, When::Always, t::kMenuShowTms}};
// These ids overlap the terminal menu's ids, so an id means something only together with the menu
// it came from.
constexpr RowDef kCustomerRows[] = {{t::kMenuPurchase, 1, When::Always, nullptr},
                                    {t::kMenuBalance, 2, When::Always, nullptr},
                                    {t::kMenuBill, 3, When::Always, nullptr},
                                    {t::kMenuCharge, 7, When::Always, nullptr}};
constexpr RowDef kChargeCustomerRows[] = {{t::kMenuDirectTopup, 100, When::Always, nullptr},
                                          {t::kMenuVoucher, 101, When::Always, nullptr}};
constexpr RowDef kPurchaseCustomerRows[] = {{t::kMenuPurchase, 1, When::Always, nullptr},
                                            {t::kMenuPurchaseWithId, 103, When::Always, nullptr}};

// A Wi-Fi medium on any one of the three configured connections lists the Wi-Fi row.
bool anyLinkOnWifi() {
  return sGVar.tranConn.link.head.byMedium == CONN_WIFI || sGVar.tmsConn.link.head.byMedium == CONN_WIFI ||
         sGVar.changeTermConn.link.byMedium == CONN_WIFI;
}

// The model is read into 8 zeroed bytes and compared as a string.
bool isModelJ9M() {
  char model[8] = {};
  dmgBasic_GetTerminalModel(model);
  return std::strcmp(model, "J9M") == 0;
}

bool listed(When when) {
  switch (when) {
    case When::Printer: return dmgBasic_NotSupportPrinter() == 0;
    case When::WifiLink: return anyLinkOnWifi();
    case When::ModelJ9M: return isModelJ9M();
    default: return true;
  }
}

// Count first, then fill. Rows are allocated to the exact number listed, and the title is copied
// even when no row is listed.
void build(const MenuDef& def, char* title, MenuRow** rows, uint8_t* count) {
  if (title) copyText(title, UI_MENU_TITLE_SIZE, def.title);
  *rows = nullptr;
  *count = 0;
  // A value of 1 means no printer. listed(Printer) tests for 0, so the row texts and the printer
  // row follow the same call.
  bool printerless = dmgBasic_NotSupportPrinter() == 1;
  size_t n = 0;
  for (size_t i = 0; i < def.count; ++i) n += listed(def.rows[i].when) ? 1 : 0;
  // With no listed row, rows stays null and count stays 0, which the engine treats as Esc.
  if (n == 0) return;
  auto* out = static_cast<MenuRow*>(dmgBasic_AllocateMemory(static_cast<uint32_t>(n * sizeof(MenuRow))));
  if (!out) return;
  // Zeroed, so the bytes after each copied title are 0.
  std::memset(out, 0, n * sizeof(MenuRow));
  size_t o = 0;
  for (size_t i = 0; i < def.count; ++i) {
    const RowDef& r = def.rows[i];
    if (!listed(r.when)) continue;
    copyText(out[o].title, sizeof out[o].title, printerless && r.textNoPrinter ? r.textNoPrinter : r.text);
    out[o].id = r.id;
    ++o;
  }
  *rows = out;
  *count = static_cast<uint8_t>(n);
}

using Builder = void (*)(char*, MenuRow**, uint8_t*);
using Wrapper = uint8_t (*)(MenuEventId*);

struct SubMenu {
  MenuEventId id;
  Wrapper open;
  // A null check means the sub-menu opens without asking.
  int (*check)();  // asked first; a failed check ends with result 0, id 0
};

// Stored with release and loaded with acquire, so a guards table filled before uiSetMenuGuards is
// seen whole by the menu code.
std::atomic<const UiMenuGuards*> g_guards{nullptr};

// Without guards registered the protected menus stay closed.
int checkPin() {
  const UiMenuGuards* g = g_guards.load(std::memory_order_acquire);
  // With no guards, or no function in the table, the answer is 0 and the menu stays closed.
  return g && g->checkTerminalPin ? g->checkTerminalPin() : 0;
}
int checkSupervisor() {
  const UiMenuGuards* g = g_guards.load(std::memory_order_acquire);
  // The supervisor check is always asked with kind 0.
  return g && g->checkSupervisorPassword ? g->checkSupervisorPassword(0) : 0;
}

// Runs a menu; a row that opens a sub-menu runs it, and Back there shows
// this menu again. Any other result of the sub-menu is returned at once.
uint8_t runMenu(Builder builder, const SubMenu* subs, size_t subCount, MenuEventId* outId) {
  for (;;) {
    // The builder runs again on every pass, so row conditions are checked anew when a sub-menu
    // returns Back. outId is reset on every pass as well.
    if (outId) *outId = 0;
    char title[UI_MENU_TITLE_SIZE] = {};
    MenuRow* rows = nullptr;
    uint8_t count = 0;
    builder(title, &rows, &count);
    MenuEventId chosen = 0;
    uint8_t r = menuShowMenu(title, count, rows, &chosen);
    // The rows are freed as soon as the engine returns, before any sub-menu runs; this includes a
    // null pointer from a failed build.
    dmgBasic_FreeMemory(rows);
    // Esc, Timeout and Back are passed straight up. A Back here reaches the parent's runMenu,
    // which shows the parent again.
    if (r != UI_MENU_CHOSEN) return r;
    if (outId) *outId = chosen;
    const SubMenu* sub = nullptr;
    for (size_t i = 0; i < subCount; ++i)
      if (subs[i].id == chosen) sub = &subs[i];
    if (!sub) return UI_MENU_CHOSEN;
    // A failed check still returns Chosen, but with id 0, so the caller sees no event.
    if (sub->check && !sub->check()) {
      if (outId) *outId = 0;
      return UI_MENU_CHOSEN;
    }
    // The sub-menu writes its own chosen id into outId. For example, main row 1 (PIN accepted)
    // opens merchant, then 20 reports, then 21 reprint, then 215; choosing 211 returns Chosen with
    // id 211 up through every level.
    uint8_t s = sub->open(outId);
    if (s != UI_MENU_BACK) return s;
  }
}

}  // namespace

// Only the pointer is kept, so the table must stay valid while menus can run.
extern "C" void uiSetMenuGuards(const UiMenuGuards* guards) { g_guards.store(guards, std::memory_order_release); }

extern "C" {

// Each expansion defines a C-linkage builder over a MenuDef fixed at compile time.
#define UI_BUILDER(name, def)                                   \
  void name(char* title, MenuRow** rows, uint8_t* count) {      \
    static constexpr MenuDef kDef = def;                         \
    build(kDef, title, rows, count);                             \
  }

UI_BUILDER(menuGetTerminalMenu, menu(t::kMenuMain, kTerminalRows))
UI_BUILDER(menuGetTerminalMerchantMenu, menu(t::kMenuMerchant, kMerchantRows))
UI_BUILDER(menuGetTerminalReportMenu, menu(t::kMenuReports, kReportRows))
UI_BUILDER(menuGetTerminalReportsReprintMenu, menu(t::kMenuReprint, kReprintRows))
UI_BUILDER(menuGetTerminalReportsLastReprintMenu, menu(t::kMenuReprint, kLastReprintRows))
UI_BUILDER(menuGetTerminalReportsBillDetailMenu, menu(t::kMenuBillDetailTitle, kBillDetailRows))
UI_BUILDER(menuGetSupervisorMenu, menu(t::kMenuSupervisor, kSupervisorRows))
UI_BUILDER(menuGetConnectionType, menu(t::kMenuLinkType, kLinkTypeRows))
UI_BUILDER(menuGetConnectionConfigMenu, menu(t::kMenuLinkSettings, kLinkConfigRows))
UI_BUILDER(menuGetTmsMenu, menu(t::kMenuTms, kTmsRows))
UI_BUILDER(menuConnectionReportMenu, menu(t::kMenuConfigReport, kConfigReportRows))
UI_BUILDER(menuGetCustomerMenu, menu(t::kMenuCustomer, kCustomerRows))
UI_BUILDER(menuGetChargeCustomerMenu, menu(t::kMenuChargeCustomer, kChargeCustomerRows))
UI_BUILDER(menuGetPurchaseCustomerMenu, menu(t::kMenuPurchase, kPurchaseCustomerRows))
#undef UI_BUILDER

uint8_t menuShowTerminalMainMenu(MenuEventId* outId) {
  // The merchant menu sits behind the terminal PIN and the supervisor menu behind the supervisor
  // password.
  static const SubMenu kSubs[] = {{1, menuShowTerminalMerchantMainMenu, checkPin},
                                  {2, menuShowSupervisorMainMenu, checkSupervisor}};
  return runMenu(menuGetTerminalMenu, kSubs, std::size(kSubs), outId);
}

uint8_t menuShowTerminalMerchantMainMenu(MenuEventId* outId) {
  static const SubMenu kSubs[] = {{20, menuShowTerminalReportMainMenu, nullptr}};
  return runMenu(menuGetTerminalMerchantMenu, kSubs, std::size(kSubs), outId);
}

uint8_t menuShowTerminalReportMainMenu(MenuEventId* outId) {
  static const SubMenu kSubs[] = {{21, menuShowTerminalReportsReprintMainMenu, nullptr},
                                  {221, menuShowTerminalReportsBillDetailMainMenu, nullptr}};
  return runMenu(menuGetTerminalReportMenu, kSubs, std::size(kSubs), outId);
}

uint8_t menuShowTerminalReportsReprintMainMenu(MenuEventId* outId) {
  static const SubMenu kSubs[] = {{215, menuShowTerminalReportsLastReprintMainMenu, nullptr}};
  return runMenu(menuGetTerminalReportsReprintMenu, kSubs, std::size(kSubs), outId);
}

// Leaf menus have no sub-menus, so any chosen row returns at once with its id.
uint8_t menuShowTerminalReportsLastReprintMainMenu(MenuEventId* outId) {
  return runMenu(menuGetTerminalReportsLastReprintMenu, nullptr, 0, outId);
}

uint8_t menuShowTerminalReportsBillDetailMainMenu(MenuEventId* outId) {
  return runMenu(menuGetTerminalReportsBillDetailMenu, nullptr, 0, outId);
}

uint8_t menuShowSupervisorMainMenu(MenuEventId* outId) {
  // Only rows 127 to 130 open sub-menus; the other supervisor rows return their ids directly.
  static const SubMenu kSubs[] = {{127, menuShowConnectionTypeMenu, nullptr},
                                  {128, menuShowConnectionConfigMenu, nullptr},
                                  {130, menuShowTmsMenu, nullptr},
                                  {129, menuShowConnectionReprtMenu, nullptr}};
  return runMenu(menuGetSupervisorMenu, kSubs, std::size(kSubs), outId);
}

uint8_t menuShowConnectionTypeMenu(MenuEventId* outId) {
  return runMenu(menuGetConnectionType, nullptr, 0, outId);
}
uint8_t menuShowConnectionConfigMenu(MenuEventId* outId) {
  return runMenu(menuGetConnectionConfigMenu, nullptr, 0, outId);
}
uint8_t menuShowTmsMenu(MenuEventId* outId) { return runMenu(menuGetTmsMenu, nullptr, 0, outId); }
uint8_t menuShowConnectionReprtMenu(MenuEventId* outId) {
  return runMenu(menuConnectionReportMenu, nullptr, 0, outId);
}

}  // extern "C"
