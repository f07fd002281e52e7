// Connection-settings screens with a scripted user: each entry page answers
// from a script (page, result, text or value) and the test reads which pages
// ran, what reached the live records and the files. Media are offered by the
// simulator's hardware properties.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cfg_file.h"
#include "cfg_manual.h"
#include "config_fixture.h"
#include "conn_manager.h"
#include "osal.h"
#include "ui_keypad.h"

namespace {

// One answer of the scripted user: the page it expects ("list:19", "ip",
// "dns", "num:22", "box:77", ...), the result and what it enters.
struct Answer {
  // Compared with the page that actually ran; a mismatch fails the test, but the answer is still
  // consumed and used.
  std::string page;
  // Returned to the code under test as the page's result; only 0 makes the wrappers write the
  // entered text or the chosen row, while other values (3 for back, 2, 1 or -1 for cancel in these
  // scripts) leave the outputs alone.
  int result;
  std::string text;  // entered text, or the chosen row's text for lists
};
// Consumed front first by next(); TearDown fails the test when answers are left over.
std::deque<Answer> g_script;
std::vector<std::string> g_pages;  // pages and boxes as they ran
std::vector<std::string> g_rows;   // rows of the last list
// Counts calls to the wrapped initWlForCheckSingal, which returns 0 without touching any module.
int g_gprs_checks = 0;
std::string g_prefilled;           // what the last masked page started with
// Counts calls to the wrapped Ethernet save, each of which reports success (1).
int g_ethernet_saves = 0;

// Records the page before looking at the script, so an unscripted page still appears in path();
// the returned pointer stays valid only until the next call.
const Answer* next(const std::string& page) {
  g_pages.push_back(page);
  if (g_script.empty()) {
    ADD_FAILURE() << "unscripted page " << page;
    return nullptr;
  }
  // Static, so the returned pointer outlives the deque element that pop_front destroys.
  static Answer a;
  a = g_script.front();
  g_script.pop_front();
  // A wrong page does not stop the run, so one missing answer shifts every later answer by one.
  EXPECT_EQ(a.page, page);
  return &a;
}

// The offered rows are copied into g_rows before the answer is taken, so a test can check the list
// even when the page is cancelled.
int pick(const std::string& page, const ListItem* rows, uint16_t count, int* index) {
  g_rows.clear();
  for (uint16_t i = 0; i < count; ++i) g_rows.push_back(rows[i].text);
  const Answer* a = next(page);
  if (!a) return UI_PAGE_CANCEL;
  *index = -1;
  // Matches by text: with duplicate texts the last matching row wins, and no match leaves -1.
  for (uint16_t i = 0; i < count; ++i)
    if (a->text == rows[i].text) *index = i;
  // Only a successful answer has to name an existing row; a back or cancel may carry empty text.
  if (a->result == 0) {
    EXPECT_GE(*index, 0) << "no row " << a->text;
  }
  return a->result;
}

// Writes only on result 0, so back or cancel leaves the caller's buffer (a prefilled PIN, for
// example) as it was; snprintf cuts the text to cap - 1 characters.
int enter_text(const std::string& page, char* text, size_t cap) {
  const Answer* a = next(page);
  if (!a) return UI_PAGE_CANCEL;
  if (a->result == 0) std::snprintf(text, cap, "%s", a->text.c_str());
  return a->result;
}

}  // namespace

extern "C" {
// The chosen row's value reaches *value only when the answer succeeded and its text matched a row.
int __wrap_uiKeyPadSelectListItem(int32_t, int32_t prompt, const ListItem* rows, uint16_t count, uint16_t* value) {
  int i = -1;
  const int r = pick("list:" + std::to_string(prompt), rows, count, &i);
  if (r == 0 && i >= 0) *value = rows[i].value;
  return r;
}
// Same as above, but the whole row is copied to the caller.
int __wrap_uiKeyPadGetSelectListItem(int32_t, int32_t prompt, const ListItem* rows, uint16_t count, ListItem* row) {
  int i = -1;
  const int r = pick("list:" + std::to_string(prompt), rows, count, &i);
  if (r == 0 && i >= 0) *row = rows[i];
  return r;
}
// The buffer sizes are the header's lengths plus one for the terminating NUL.
int __wrap_uiKeyPadGetIp(int32_t, int32_t, char* address) { return enter_text("ip", address, UI_IP_LEN + 1); }
// 21 bytes, so at most 20 characters of text are entered.
int __wrap_uiKeyPadGetAlphabetic(int32_t, int32_t prompt, uint8_t, uint8_t, char* text) {
  return enter_text("text:" + std::to_string(prompt), text, 21);
}
int __wrap_uiKeyPadGetNumeric(int32_t, int32_t prompt, uint8_t, uint8_t, uint8_t, uint8_t, uint32_t, char* text) {
  return enter_text("num:" + std::to_string(prompt), text, UI_NUMERIC_CAP + 1);
}
// Captured before the answer overwrites the buffer; this is how the SIM PIN test sees what the
// page started with.
int __wrap_uiKeyPadGetPasswordWithId(int32_t, int32_t prompt, uint8_t, uint8_t, char* text) {
  g_prefilled = text;
  return enter_text("password:" + std::to_string(prompt), text, UI_PASSWORD_CAP + 1);
}
// A box with mode 0 is only recorded as "show:id" and uses no answer; any other mode consumes a
// "box:id" answer, and with an empty script it returns 1.
int __wrap_uiDisplayShowMessageWithID(int32_t id, uint8_t mode, uint32_t) {
  // Boxes that wait take a scripted answer; the others only show.
  if (mode == 0) {
    g_pages.push_back("show:" + std::to_string(id));
    return 1;
  }
  const Answer* a = next("box:" + std::to_string(id));
  return a ? a->result : 1;
}
// The join result comes from the script; an unscripted join reports -1.
int __wrap_dmgNet__WifiSetConnection(uint8_t) {
  const Answer* a = next("wifi");
  return a ? a->result : -1;
}
int __wrap_dmgNet_SaveTerminalEthernetConfig(void) {
  ++g_ethernet_saves;
  return 1;
}
// Replaces the GPRS module check, so saving on GPRS only increments g_gprs_checks.
int __wrap_initWlForCheckSingal(void) {
  ++g_gprs_checks;
  return 0;
}
void __wrap_WifiDispSignal(void) {}
// The Wi-Fi device calls succeed without doing anything.
int __wrap_OsWifiOpen(void) { return 0; }
int __wrap_OsWifiClose(void) { return 0; }
int __wrap_OsWifiDisconnect(void) { return 0; }
}

namespace {

// Windows-1256 row texts of the medium lists.
const std::string kLan = "\xD4\xC8\x98\xE5";   // network
const std::string kTel = "\xCA\xE1\xDD\xE4";   // telephone

// Each test starts with zeroed live records and an empty script; g_prefilled is not reset here.
class ManualTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    std::memset(&sGVar, 0, sizeof sGVar);
    g_script.clear();
    g_pages.clear();
    g_rows.clear();
    g_gprs_checks = 0;
    g_ethernet_saves = 0;
  }
  void TearDown() override {
    // Left-over answers mean the flow ended before reaching pages the test expected.
    EXPECT_TRUE(g_script.empty()) << "pages not reached: " << g_script.size();
    ConfigTest::TearDown();
  }
  // Sets each named hardware property to "1"; the medium menus list rows according to which of
  // these properties are set.
  static void fit(std::initializer_list<const char*> props) {
    for (const char* p : props) OsRegSetValue(p, "1");
  }
  // Appends, so several calls within one test queue their answers in order.
  static void say(std::initializer_list<Answer> answers) { g_script.insert(g_script.end(), answers); }
  // Every page name is followed by a space, which is why the tests compare against strings such as
  // "box:95 ".
  static std::string path() {
    std::string s;
    for (const auto& p : g_pages) s += p + " ";
    return s;
  }
};

// A raw byte copy, so the comparisons also catch changes in padding bytes.
std::string bytes_of(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Back on the name returns to the address type, back on the port returns to the name, ports 0 and
// 70000 are asked again, and back on TLS returns to the port.
TEST_F(ManualTest, TransactionLinkByDnsWithBackStepsThenSaved) {
  say({{"list:19", 0, "BY DNS"},
       {"text:21", 3, ""},             // Back on the name: the address type again
       {"list:19", 0, "BY DNS"},
       {"text:21", 0, "switch.example"},
       {"num:22", 3, ""},              // Back on the port: the name again
       {"text:21", 0, "switch.example"},
       {"num:22", 0, "0"},             // refused, asked again
       {"num:22", 0, "70000"},         // refused, asked again
       {"num:22", 0, "8583"},
       {"list:96", 3, ""},             // Back on TLS: the port again
       {"num:22", 0, "8583"},
       {"list:96", 0, "\xDD\xDA\xC7\xE1"},  // "active"
       {"box:77", 0, ""},
       {"box:78", 0, ""}});
  // The medium is GPRS, so the save triggers exactly one module check.
  sGVar.tranConn.link.head.byMedium = CONN_GPRS;
  ASSERT_EQ(cfgManual_GetTranConnectionConfig(1), 1) << path();
  TranConnConfig f{};
  ASSERT_EQ(cfgFile_ReadTranConnConfig(&f), 1);
  EXPECT_EQ(f.link.head.byAddrType, 1);
  EXPECT_STREQ(f.link.head.szDnsName, "switch.example");
  EXPECT_EQ(uint32_t{f.link.head.dwPort}, 8583u);
  EXPECT_EQ(f.link.head.byTls, 1);
  // The file record and the live record must match byte for byte.
  EXPECT_EQ(bytes_of(&f, sizeof f), bytes_of(&sGVar.tranConn, sizeof f));
  EXPECT_EQ(g_gprs_checks, 1);  // saved on GPRS: the module is checked
}

TEST_F(ManualTest, CancellingThePortRestoresEveryLinkByteForByte) {
  struct Case {
    const char* name;
    int (*edit)(uint8_t);
    void* live;
    size_t size;
    LinkHead* head;
    std::vector<Answer> answers;
  };
  // The cancel result on the port page is 2 for the transaction and change-terminal links and 1
  // for the management link.
  Case cases[] = {
      {"transaction", cfgManual_GetTranConnectionConfig, &sGVar.tranConn, sizeof sGVar.tranConn,
       &sGVar.tranConn.link.head, {{"list:19", 0, "BY IP"}, {"ip", 0, "10.1.2.3"}, {"num:22", 2, ""}}},
      {"management", cfgManual_GetTmsConnectionConfig, &sGVar.tmsConn, sizeof sGVar.tmsConn,
       &sGVar.tmsConn.link.head, {{"list:19", 0, "BY IP"}, {"ip", 0, "10.1.2.3"}, {"num:22", 1, ""}}},
      {"change terminal", cfgManual_GetchangeTerminalConnectionConfig, &sGVar.changeTermConn,
       sizeof sGVar.changeTermConn, &sGVar.changeTermConn.link,
       {{"list:19", 0, "BY IP"}, {"ip", 0, "10.1.2.3"}, {"num:22", 2, ""}}},
  };
  for (auto& c : cases) {
    // The 0x5A fill makes every byte non-zero, so any byte the screen changes and fails to restore
    // shows up; only the address type is set to 0.
    std::memset(c.live, 0x5A, c.size);
    c.head->byAddrType = 0;
    const std::string before = bytes_of(c.live, c.size);
    g_script.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(c.edit(1), 0) << c.name;
    EXPECT_EQ(bytes_of(c.live, c.size), before) << c.name;
  }
  // No cancelled edit may create the transaction file.
  EXPECT_FALSE(exists("CONNCONFIG.TXT"));
}

TEST_F(ManualTest, ManagementLinkGoesFromThePortToTheSaveQuestion) {
  // The management flow asks no TLS page (list:96); that absence is checked below.
  say({{"list:19", 0, "BY IP"}, {"ip", 0, "192.168.1.20"}, {"num:22", 0, "8580"}, {"box:77", 0, ""}, {"box:78", 0, ""}});
  ASSERT_EQ(cfgManual_GetTmsConnectionConfig(1), 1) << path();
  TmsConnConfig f{};
  ASSERT_EQ(cfgFile_ReadTmsConnConfig(&f), 1);
  EXPECT_STREQ(f.link.head.szIp, "192.168.001.020");
  EXPECT_EQ(uint32_t{f.link.head.dwPort}, 8580u);
  EXPECT_EQ(path().find("list:96"), std::string::npos);
}

TEST_F(ManualTest, DeclinedSaveStartsAgainAndKeepsTheFile) {
  TranConnConfig stored{};
  stored.link.head.dwPort = 1000;
  std::snprintf(stored.link.head.szIp, sizeof stored.link.head.szIp, "%s", "010.000.000.001");
  // The stored file is written first, so both the file and the live record have a known state to
  // compare against.
  ASSERT_EQ(cfgFile_UpdateTranConnConfig(&stored), 1);
  const std::string file_before = file_bytes("CONNCONFIG.TXT");
  say({{"list:19", 0, "BY IP"}, {"ip", 0, "010.000.000.002"}, {"num:22", 0, "2000"}, {"list:96", 0, "\xDB\xED\xD1\xDD\xDA\xC7\xE1"},
       {"box:77", 2, ""},             // declined: back to the first screen, edits kept
       {"list:19", 2, ""}});          // then cancelled
  EXPECT_EQ(cfgManual_GetTranConnectionConfig(1), 0) << path();
  EXPECT_EQ(file_bytes("CONNCONFIG.TXT"), file_before);
  // The live record is back to the stored values even though new values were entered before the
  // declined save.
  EXPECT_EQ(bytes_of(&sGVar.tranConn, sizeof stored), bytes_of(&stored, sizeof stored));
}

TEST_F(ManualTest, ChangeTerminalSavesWithoutAskingAndFailureRestores) {
  say({{"list:19", 0, "BY IP"}, {"ip", 0, "10.0.0.9"}, {"num:22", 0, "11112"}, {"list:96", 0, "\xDB\xED\xD1\xDD\xDA\xC7\xE1"},
       {"box:78", 0, ""}});
  ASSERT_EQ(cfgManual_GetchangeTerminalConnectionConfig(1), 1) << path();
  EXPECT_EQ(path().find("box:77"), std::string::npos);
  // The change-terminal file comes to 128 bytes.
  EXPECT_EQ(file_bytes("CHANGETERMCONNCONFIG.TXT").size(), 128u);

  // A write that fails shows message 4 and puts the saved copy back.
  const std::string before = bytes_of(&sGVar.changeTermConn, sizeof sGVar.changeTermConn);
  say({{"list:19", 0, "BY IP"}, {"ip", 0, "10.0.0.10"}, {"num:22", 0, "11113"}, {"list:96", 0, "\xDB\xED\xD1\xDD\xDA\xC7\xE1"},
       {"box:4", 0, ""}, {"list:19", 2, ""}});
  // A 3-byte file limit cuts the save short; the screen shows box 4, returns to the medium list,
  // and the cancel there ends the call with 0.
  EXPECT_EQ(with_file_limit(3, [] { return cfgManual_GetchangeTerminalConnectionConfig(1); }), 0) << path();
  EXPECT_EQ(bytes_of(&sGVar.changeTermConn, sizeof sGVar.changeTermConn), before);
}

TEST_F(ManualTest, MediumMenusListOnlyTheFittedMedia) {
  fit({"ro.fac.radio", "ro.fac.eth"});
  say({{"list:68", 2, ""}});
  // Fitted radio and Ethernet yield exactly the GPRS and LAN rows; cancelling with 2 returns 2.
  EXPECT_EQ(cfgManual_TranNetMenu(), 2);
  EXPECT_EQ(g_rows, (std::vector<std::string>{"GPRS", kLan}));

  OsRegSetValue("ro.fac.wifi", "1");
  OsRegSetValue("ro.fac.modem", "1");
  // The telephone medium asks for the phone number (num:69) and then the prefix (num:139).
  say({{"list:68", 0, kTel}, {"num:69", 0, "02188888888"}, {"num:139", 0, "9"}});
  EXPECT_EQ(cfgManual_TmsNetMenu(), 0);
  EXPECT_EQ(g_rows, (std::vector<std::string>{"GPRS", kLan, "WIFI", kTel}));
  EXPECT_EQ(sGVar.tmsConn.link.head.byMedium, CONN_DIALUP);
  EXPECT_STREQ(sGVar.tmsConn.link.szPhone, "02188888888");
  EXPECT_STREQ(sGVar.tmsConn.link.szPrefix, "9");

  // The cash menu offers USB in the GPRS position and no telephone row, even with the modem
  // property set.
  say({{"list:68", 0, "USB"}});
  EXPECT_EQ(cfgManual_CashNetMenu(), 0);
  EXPECT_EQ(g_rows, (std::vector<std::string>{"USB", kLan, "WIFI"}));
}

// A terminal that reports no link hardware: each medium menu says that no
// link type is defined, waits for the key, and leaves as cancelled without
// touching the live records.
TEST_F(ManualTest, MediumMenusWithoutHardwareSayNoLinkTypeIsDefined) {
  const struct {
    const char* menu;
    int (*run)();
  } menus[] = {{"transaction", cfgManual_TranNetMenu},
               {"management", cfgManual_TmsNetMenu},
               {"change terminal", cfgManual_ChangeTerminalNetMenu}};
  for (const auto& m : menus) {
    SCOPED_TRACE(m.menu);
    g_pages.clear();
    // Taken before the menu runs, so the whole GlobalVars can be compared afterwards, padding
    // included.
    const GlobalVars before = sGVar;
    // The only page allowed is waiting box 95; answering it with 1 still ends the menu with -1.
    say({{"box:95", 1, ""}});
    EXPECT_EQ(m.run(), -1);
    EXPECT_EQ(path(), "box:95 ");
    EXPECT_EQ(std::memcmp(&before, &sGVar, sizeof sGVar), 0);
  }
  EXPECT_EQ(g_ethernet_saves, 0);
}

TEST_F(ManualTest, ChangeTerminalMediumFillsTheDefaultServer) {
  fit({"ro.fac.eth"});
  say({{"list:68", 0, kLan}});
  EXPECT_EQ(cfgManual_ChangeTerminalNetMenu(), 0);
  EXPECT_EQ(sGVar.changeTermConn.link.byMedium, CONN_LAN);
  EXPECT_STREQ(sGVar.changeTermConn.link.szIp, "127.000.000.001");
  EXPECT_EQ(uint32_t{sGVar.changeTermConn.link.dwPort}, 11112u);
  EXPECT_EQ(g_ethernet_saves, 1);
}

TEST_F(ManualTest, GprsMenuChoosesTheApnAndWifiReportsTheJoin) {
  fit({"ro.fac.radio", "ro.fac.wifi"});
  std::snprintf(sGVar.tranConn.szApn, sizeof sGVar.tranConn.szApn, "%s", "mcinet");
  // Choosing GPRS opens the APN list (list:94); the pick replaces the prefilled APN and sets port
  // 17777.
  say({{"list:68", 0, "GPRS"}, {"list:94", 0, "RighTel"}});
  EXPECT_EQ(cfgManual_TranNetMenu(), 0);
  EXPECT_STREQ(sGVar.tranConn.szApn, "RighTel");
  EXPECT_EQ(uint32_t{sGVar.tranConn.link.head.dwPort}, 17777u);

  const struct {
    int join;
    const char* seen;
  } joins[] = {{0, "show:540"}, {8, "box:541"}, {7, "box:542"}};
  for (const auto& j : joins) {
    g_pages.clear();
    say({{"list:68", 0, "WIFI"}, {"wifi", j.join, ""}});
    // A waiting box needs a scripted answer, but the shown-only 540 does not, so an answer is
    // queued only for failed joins.
    if (j.join != 0) say({{std::string(j.seen), 0, ""}});
    EXPECT_EQ(cfgManual_TranNetMenu(), j.join);
    EXPECT_NE(path().find(j.seen), std::string::npos) << path();
  }
}

TEST_F(ManualTest, CashLinkByLanAsksThePortAndSaves) {
  fit({"ro.fac.eth"});
  // Port 0 is refused and asked again before 9000 is accepted.
  say({{"list:68", 0, kLan}, {"num:22", 0, "0"}, {"num:22", 0, "9000"}, {"box:77", 0, ""}, {"box:78", 0, ""}});
  ASSERT_EQ(cfgManual_GetCashConnectionConfig(1), 1) << path();
  CashConnConfig f{};
  ASSERT_EQ(cfgFile_ReadCashConnConfig(&f), 1);
  EXPECT_EQ(f.byLinkMode, CASH_TCP_LAN);
  EXPECT_EQ(uint32_t{f.wPort}, 9000);

  // Serial port: straight to the save; Esc on the question restores.
  const std::string before = bytes_of(&sGVar.cashConn, sizeof sGVar.cashConn);
  // The serial medium skips the port; declining the save with 2 restores the record and shows the
  // list again, where -1 ends the call.
  say({{"list:68", 0, "USB"}, {"box:77", 2, ""}, {"list:68", -1, ""}});
  EXPECT_EQ(cfgManual_GetCashConnectionConfig(1), 0) << path();
  EXPECT_EQ(bytes_of(&sGVar.cashConn, sizeof sGVar.cashConn), before);
}

TEST_F(ManualTest, SimPinScreensShowTheStoredPinAsStarsOnly) {
  struct Case {
    int (*screen)();
    char* pin;
    size_t cap;
  };
  const Case cases[] = {{cfgManual_getTranGprsSimPin, sGVar.tranConn.szSimPin, sizeof sGVar.tranConn.szSimPin},
                        {cfgManual_getTmsGprsSimPin, sGVar.tmsConn.szSimPin, sizeof sGVar.tmsConn.szSimPin},
                        {cfgManual_getChangeTerminalGprsSimPin, sGVar.changeTermConn.szSimPin,
                         sizeof sGVar.changeTermConn.szSimPin}};
  for (const Case& c : cases) {
    std::snprintf(c.pin, c.cap, "%s", "4321");
    // The first run cancels and the PIN stays 4321; the second run enters the 5-digit 98765.
    say({{"password:41", UI_PAGE_CANCEL, ""}, {"password:41", 0, "98765"}});
    EXPECT_EQ(c.screen(), UI_PAGE_CANCEL);
    EXPECT_STREQ(c.pin, "4321");
    // The masked page starts with the stored PIN in its buffer.
    EXPECT_EQ(g_prefilled, "4321");
    EXPECT_EQ(c.screen(), 0);
    EXPECT_STREQ(c.pin, "98765");
  }
}

TEST_F(ManualTest, StepTables) {
  const struct {
    int step;
    uint8_t addr_type;
    int next;
  } next_cases[] = {{1, 0, 2}, {2, 0, 6}, {3, 0, 6}, {4, 0, 13}, {6, 0, 7}, {6, 1, 8}, {7, 0, 9},
                    {8, 1, 9},  {9, 0, 11}, {10, 0, 11}, {11, 0, 12}, {13, 0, 12}};
  for (const auto& c : next_cases) {
    int n = -1;
    EXPECT_EQ(cfgManual_GetConnectionConfigNextStep(c.step, &n, c.addr_type), 1) << c.step;
    EXPECT_EQ(n, c.next) << c.step;
  }
  int n = -1;
  // Step 5 has no next step, and the call returns 0.
  EXPECT_EQ(cfgManual_GetConnectionConfigNextStep(5, &n, 0), 0);
  const struct {
    int step;
    uint8_t addr_type;
    int prev;
  } prev_cases[] = {{2, 0, 1}, {3, 0, 0}, {4, 0, 0}, {6, 0, 6}, {7, 0, 6}, {8, 1, 6}, {9, 0, 7}, {9, 1, 8}, {11, 0, 9},
                    {13, 0, 4}, {1, 0, 1}};
  for (const auto& c : prev_cases) {
    int p = -1;
    // The return value is not checked here, only the step it writes.
    cfgManual_GetConnectionConfigPreStep(c.step, &p, c.addr_type);
    EXPECT_EQ(p, c.prev) << c.step;
  }
}

TEST_F(ManualTest, TerminalChangeKeepsThePreviousIdentity) {
  std::snprintf(sGVar.merchant.szTerminalId, sizeof sGVar.merchant.szTerminalId, "%s", "12345678");
  std::snprintf(sGVar.merchant.szMerchantId, sizeof sGVar.merchant.szMerchantId, "%s", "000000000777777");
  std::snprintf(sGVar.merchant.szMerchantLine2, sizeof sGVar.merchant.szMerchantLine2, "%s", "02155555555");
  // Saving writes the current terminal, merchant and line-2 values into the file's
  // previous-identity fields.
  EXPECT_EQ(cfgManual_setTerminalConfig(), 1);
  MerchantSpec f{};
  ASSERT_EQ(cfgFile_ReadMerchantSpec(&f), 1);
  EXPECT_STREQ(f.szPrevTerminalId, "12345678");
  EXPECT_STREQ(f.szPrevMerchantId, "000000000777777");
  EXPECT_STREQ(f.szPrevMerchantLine2, "02155555555");

  // A write that fails is a failure: message 4, the file and the live record
  // as they were.
  const std::string file = file_bytes("MERCHANTCFG.DAT");
  std::snprintf(sGVar.merchant.szTerminalId, sizeof sGVar.merchant.szTerminalId, "%s", "87654321");
  const std::string live = bytes_of(&sGVar.merchant, sizeof sGVar.merchant);
  say({{"box:4", 0, ""}});
  // The 3-byte limit makes the merchant write fail; the call returns 0 after box 4, and neither
  // the file nor the live record changes.
  EXPECT_EQ(with_file_limit(3, [] { return cfgManual_setTerminalConfig(); }), 0);
  EXPECT_EQ(path(), "box:4 ");
  EXPECT_EQ(file_bytes("MERCHANTCFG.DAT"), file);
  EXPECT_EQ(bytes_of(&sGVar.merchant, sizeof sGVar.merchant), live);
}

}  // namespace
