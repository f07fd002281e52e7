// Text menus: paging, highlight wrap, digits on the page, Enter, Esc, Back
// and the idle time-out; nested wrappers; rows listed by terminal state;
// the charge and top-up choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cfg_records.h"
#include "sim/sim.h"
#include "ui_env.h"
#include "ui_layer_hooks.h"
#include "ui_menu.h"
#include "ui_menu_texts.h"

using namespace uitest;

namespace {

bool g_pinOk = false;
bool g_supervisorOk = false;
int g_pinAsked = 0;

// The application shell's checks, answered by the test.
int checkPin() {
  ++g_pinAsked;
  return g_pinOk ? 1 : 0;
}
int checkSupervisor(uint8_t) { return g_supervisorOk ? 1 : 0; }
constexpr UiMenuGuards kGuards = {checkPin, checkSupervisor};

class Menu : public UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    std::memset(&sGVar, 0, sizeof sGVar);
    g_pinOk = g_supervisorOk = false;
    g_pinAsked = 0;
    uiSetMenuGuards(&kGuards);
  }
  void TearDown() override {
    uiSetMenuGuards(nullptr);
    UiEnv::TearDown();
  }
};

std::vector<MenuRow> rowsOf(int n) {
  std::vector<MenuRow> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::snprintf(rows[i].title, sizeof rows[i].title, "r%d", i);
    rows[i].id = 100 + i;
  }
  return rows;
}

::testing::AssertionResult drew(const std::string& text) {
  std::string seen;
  for (const auto& d : drawnTexts()) {
    if (d.window != "root") continue;
    if (d.text == text) return ::testing::AssertionSuccess();
    seen += " [" + d.text + "]";
  }
  return ::testing::AssertionFailure() << "drawn:" << seen;
}

std::vector<MenuEventId> idsOf(void (*builder)(char*, MenuRow**, uint8_t*)) {
  char title[UI_MENU_TITLE_SIZE];
  MenuRow* rows = nullptr;
  uint8_t count = 0;
  builder(title, &rows, &count);
  std::vector<MenuEventId> ids;
  for (uint8_t i = 0; i < count; ++i) ids.push_back(rows[i].id);
  std::free(rows);
  return ids;
}

}  // namespace

TEST_F(Menu, PagesOfSixWithWrappingHighlight) {
  auto rows = rowsOf(7);
  MenuEventId id = -5;
  // Down from row 5 shows page 2 with row 6 numbered 1; '2' is not on that
  // page; '1' picks row 6.
  post({"down", "down", "down", "down", "down", "down", "2", "1"});
  EXPECT_EQ(menuShowMenu("T", 7, rows.data(), &id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 106);
  EXPECT_TRUE(drew("1.r6"));
  EXPECT_TRUE(drew("6.r5"));
  // The arrows: down while a later page exists, up off the first page, both
  // cleared on leaving.
  auto& icons = iconCalls();
  EXPECT_NE(std::find(icons.begin(), icons.end(), std::make_pair(8, 1)), icons.end());
  EXPECT_NE(std::find(icons.begin(), icons.end(), std::make_pair(7, 1)), icons.end());
  ASSERT_GE(icons.size(), 2u);
  EXPECT_EQ(icons[icons.size() - 2], std::make_pair(7, 0));
  EXPECT_EQ(icons.back(), std::make_pair(8, 0));

  post({"down", "down", "down", "down", "down", "down", "down", "enter"});  // wraps to row 0
  EXPECT_EQ(menuShowMenu("T", 7, rows.data(), &id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 100);
  post({"up", "enter"});  // up from row 0 is row 6 on page 2
  EXPECT_EQ(menuShowMenu("T", 7, rows.data(), &id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 106);
  post({"enter"});  // the highlight starts on row 0
  EXPECT_EQ(menuShowMenu("T", 7, rows.data(), &id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 100);
}

TEST_F(Menu, PagesOfFourPickOnlyRowsOfThePage) {
  sGVar.byMenuLayout = 1;
  auto rows = rowsOf(7);
  MenuEventId id = -5;
  post({"5", "6", "9", "0", "4"});  // 5 and above would be rows of page 2
  EXPECT_EQ(menuShowMenu("T", 7, rows.data(), &id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 103);
  post({"down", "down", "down", "down", "3"});  // page 2 holds rows 4 to 6
  EXPECT_EQ(menuShowMenu("T", 7, rows.data(), &id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 106);
  post({"down", "down", "down", "down", "4", "cancel"});
  EXPECT_EQ(menuShowMenu("T", 7, rows.data(), &id), UI_MENU_ESC);
  EXPECT_EQ(id, 106);
}

TEST_F(Menu, EscBackTimeOutAndEmptyMenus) {
  auto rows = rowsOf(3);
  MenuEventId id = 42;
  post({"cancel"});
  EXPECT_EQ(menuShowMenu("T", 3, rows.data(), &id), UI_MENU_ESC);
  post({"back"});
  EXPECT_EQ(menuShowMenu("T", 3, rows.data(), &id), UI_MENU_BACK);
  uint64_t t0 = sim::clock::mono_ms();
  EXPECT_EQ(menuShowMenu("T", 3, rows.data(), &id), UI_MENU_TIMEOUT);
  // The menu measures on the millisecond clock of 10 ms ticks.
  EXPECT_GE(sim::clock::mono_ms() - t0, 29990u);
  EXPECT_LT(sim::clock::mono_ms() - t0, 31000u);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(menuShowMenu("T", 0, rows.data(), &id), UI_MENU_ESC);
  EXPECT_EQ(menuShowMenu("T", 3, nullptr, &id), UI_MENU_ESC);
  EXPECT_EQ(id, 42);
  // Rows that cannot be allocated: the wrappers leave as with Esc.
  overrides().failAllocAfter = 0;
  const char* texts[] = {"a", "b"};
  EXPECT_EQ(menuShowSubMenu("T", texts, 2, &id), UI_MENU_ESC);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(menuShowTerminalReportMainMenu(&id), UI_MENU_ESC);
  EXPECT_EQ(id, 0);
}

TEST_F(Menu, NestedMenusBackAndEsc) {
  MenuEventId id = -5;
  // Supervisor: "link kind" (row 2) opens the connection-type menu; Back
  // shows the supervisor menu again; Esc there ends both.
  post({"2", "back", "cancel"});
  EXPECT_EQ(menuShowSupervisorMainMenu(&id), UI_MENU_ESC);
  post({"2", "2"});
  EXPECT_EQ(menuShowSupervisorMainMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 122);
  post({"1"});
  EXPECT_EQ(menuShowSupervisorMainMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 11);
  // Reports, reprint, last transaction, bill payment.
  post({"1", "1", "2"});
  EXPECT_EQ(menuShowTerminalReportMainMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 212);
  post({"1", "1", "back", "back", "back"});
  EXPECT_EQ(menuShowTerminalReportMainMenu(&id), UI_MENU_BACK);
  EXPECT_EQ(id, 0);
}

TEST_F(Menu, TerminalMainMenuChecksFirst) {
  MenuEventId id = -5;
  post({"1"});
  EXPECT_EQ(menuShowTerminalMainMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 0);  // a wrong terminal PIN
  EXPECT_EQ(g_pinAsked, 1);
  g_pinOk = true;
  post({"1", "1", "cancel"});  // merchant, reports, Esc
  EXPECT_EQ(menuShowTerminalMainMenu(&id), UI_MENU_ESC);
  post({"2"});
  EXPECT_EQ(menuShowTerminalMainMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 0);  // supervisor password refused
  g_supervisorOk = true;
  post({"2", "back", "1", "back", "cancel"});  // back out of both guarded menus
  EXPECT_EQ(menuShowTerminalMainMenu(&id), UI_MENU_ESC);
  EXPECT_EQ(g_pinAsked, 3);
}

TEST_F(Menu, GuardedMenusStayClosedWithoutRegisteredGuards) {
  uiSetMenuGuards(nullptr);
  g_pinOk = g_supervisorOk = true;
  MenuEventId id = -5;
  post({"1"});
  EXPECT_EQ(menuShowTerminalMainMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 0);
  post({"2"});
  EXPECT_EQ(menuShowTerminalMainMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(g_pinAsked, 0);
}

TEST_F(Menu, MerchantRowsByTerminalState) {
  overrides().noPrinter = 0;
  EXPECT_EQ(idsOf(menuGetTerminalMerchantMenu), (std::vector<MenuEventId>{20, 120, 31, 50, 32, 14}));
  sGVar.tmsConn.link.head.byMedium = CONN_WIFI;
  EXPECT_EQ(idsOf(menuGetTerminalMerchantMenu), (std::vector<MenuEventId>{20, 120, 31, 50, 32, 14, 16}));
  sGVar.tmsConn.link.head.byMedium = CONN_LAN;
  sGVar.changeTermConn.link.byMedium = CONN_WIFI;
  overrides().noPrinter = 1;
  EXPECT_EQ(idsOf(menuGetTerminalMerchantMenu), (std::vector<MenuEventId>{20, 120, 50, 32, 14, 16}));
  // Without a printer "delete transactions" is row 3.
  MenuEventId id = -5;
  post({"3"});
  EXPECT_EQ(menuShowTerminalMerchantMainMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 50);
}

TEST_F(Menu, ConfigurationReportSaysShowWithoutAPrinter) {
  char title[UI_MENU_TITLE_SIZE];
  MenuRow* rows = nullptr;
  uint8_t count = 0;
  overrides().noPrinter = 1;
  menuConnectionReportMenu(title, &rows, &count);
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(rows[0].title, ui::text::kMenuShowTerminal);
  EXPECT_EQ(rows[3].id, 43);
  std::free(rows);
  overrides().noPrinter = 0;
  menuConnectionReportMenu(title, &rows, &count);
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(rows[0].title, ui::text::kMenuPrintTerminal);
  EXPECT_STREQ(title, ui::text::kMenuConfigReport);
  std::free(rows);
}

TEST_F(Menu, ChargeAndTopupChoices) {
  int amount = -9, op = -9;
  post({"2", "3"});  // second operator, third of its three amounts
  EXPECT_EQ(menuShowChargeMenu(&amount, &op), 1);
  EXPECT_EQ(amount, 2);
  EXPECT_EQ(op, 1);
  EXPECT_TRUE(drew(utf8(ui::text::kChargeAmountTitle)));
  post({"2", "4"});  // no fourth amount for that operator: ignored, then the idle time-out
  EXPECT_EQ(menuShowChargeMenu(&amount, &op), 0);
  post({"cancel"});
  EXPECT_EQ(menuShowChargeMenu(&amount, &op), 0);

  char chargeType[3] = {'x', 'x', 'x'};
  post({"1", "2", "1"});  // first operator offers only the normal kind
  EXPECT_EQ(menuShowTopupMenu(chargeType, &amount, &op), 0);
  EXPECT_STREQ(chargeType, "01");
  post({"1", "1", "5"});
  EXPECT_EQ(menuShowTopupMenu(chargeType, &amount, &op), 1);
  EXPECT_EQ(amount, 4);
  EXPECT_EQ(op, 0);
  post({"2", "2", "3"});  // second operator, its special kind: three amounts
  EXPECT_EQ(menuShowTopupMenu(chargeType, &amount, &op), 1);
  EXPECT_STREQ(chargeType, "02");
  EXPECT_EQ(amount, 2);
  EXPECT_EQ(op, 1);
  // Third operator, normal kind: seven amounts, the seventh alone on page 2.
  post({"3", "1", "7", "down", "down", "down", "down", "down", "down", "1"});
  EXPECT_EQ(menuShowTopupMenu(chargeType, &amount, &op), 1);
  EXPECT_STREQ(chargeType, "01");
  EXPECT_EQ(amount, 6);

  MenuEventId id = 0;
  post({"2"});
  EXPECT_EQ(menuCustomerChargeMenu(&id), UI_MENU_CHOSEN);
  EXPECT_EQ(id, 101);
  post({"cancel"});
  EXPECT_EQ(menuCustomerChargeMenu(&id), UI_MENU_ESC);
  EXPECT_EQ(id, -1);
}
