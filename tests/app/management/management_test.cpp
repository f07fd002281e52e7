// The management requests against the test switch: what each sends, when
// it counts as done, and what the user sees when it does not; the purchase
// code store.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "management.h"
#include "mgmt_fixture.h"
#include "sim/screen.h"
#include "srv_data_entry.h"
#include "ui_msg.h"
#include "trn_records.h"

namespace {

using mgmttest::Set;

class ManagementRequests : public mgmttest::SwitchTerminal {};

struct RequestCase {
  const char* name;
  int (*run)();
  const char* kind;  // as the switch logs it
};

const RequestCase kRequests[] = {
    {"logon", [] { return Logon(0); }, "0800 logon"},
    {"merchant information", MerchantInfo, "0800 merchantinfo"},
    {"reset password", ResetPassword, "0800 resetpassword"},
    {"terminal initialisation", PosInit, "0800 terminalinit"},
    {"terminal information", GetTerminalInfo, "0800 terminalinfo"},
};

TEST_F(ManagementRequests, ApprovedEachNamesTheTerminalAndClosesItsConnection) {
  for (const RequestCase& c : kRequests) {
    SCOPED_TRACE(c.name);
    apptest::reset();
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(Logged(std::string(c.kind) + " stan="), 1);
    EXPECT_TRUE(Shown(38));
    EXPECT_FALSE(Shown(48));
  }
  // The terminal's own ids, and a new serial number each time.
  EXPECT_EQ(Logged("tid=11112222"), 5);
  EXPECT_EQ(Logged("stan=000045"), 1);
  EXPECT_EQ(+sGVar.terminal.dwTrnSerial, 45u);
}

// Declined: logon, initialisation and password reset fail and say why;
// merchant and terminal information count any reply as done.
TEST_F(ManagementRequests, DeclinedOrUnanswered) {
  const struct {
    const char* rule;
    int (*run)();
    int result;
    int box;               // message id shown, 0 for none
    const char* drawn;     // text of the failure box, "" for none
  } cases[] = {
      {"logon rc 12", [] { return Logon(0); }, 0, 0, "12"},
      {"logon wrongstan", [] { return Logon(0); }, 0, 153, ""},  // no reply of its own: "no connection"
      {"terminalinit rc 30", PosInit, 0, 0, "30"},
      {"terminalinit wrongstan", PosInit, 0, 0, "255"},
      {"resetpassword rc 12", ResetPassword, 0, 48, ""},
      {"merchantinfo rc 12", MerchantInfo, 1, 0, ""},
      {"terminalinfo rc 12", GetTerminalInfo, 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    apptest::reset();
    Rule(c.rule);
    sim::screen::clear_log();
    EXPECT_EQ(c.run(), c.result);
    if (c.box) {
      EXPECT_TRUE(Shown(c.box));
    }
    // No receipt is owed for a management request.
    EXPECT_EQ(apptest::dataFile("DATAUNSUCC.DAT"), "");
    if (*c.drawn) {
      EXPECT_TRUE(Drawn(std::string(":") + " " + c.drawn)) << "error code line";
    }
    Rule("* approve");
  }
}

TEST_F(ManagementRequests, MerchantInformationWithoutAReplySaysSo) {
  Rule("merchantinfo wrongstan");
  sim::screen::clear_log();
  EXPECT_EQ(MerchantInfo(), 0);
  char noResponse[UI_LABEL_SIZE] = {};
  uiMsgGetMessage(146, 0, noResponse);
  EXPECT_TRUE(Drawn(uitest::utf8(noResponse)));
}

TEST_F(ManagementRequests, RefusedBeforeAnythingIsSent) {
  // Keys not loaded: logon and initialisation ask for them.
  sGVar.terminal.byKeysInjected = 0;
  EXPECT_EQ(Logon(0), 0);
  EXPECT_EQ(PosInit(), 0);
  EXPECT_EQ(apptest::seen().boxes, (std::vector<int>{105, 105}));
  // The logon's question answered with Esc.
  sGVar.terminal.byKeysInjected = 1;
  apptest::reset();
  apptest::script().boxes = {UI_MSG_ESC};
  EXPECT_EQ(Logon(1), 0);
  EXPECT_EQ(apptest::seen().boxes, (std::vector<int>{73}));
  // No connection: the connection manager's message, nothing more.
  apptest::reset();
  sGVar.tranConn.link.head.dwPort = ClosedPort();
  for (int (*run)() : {ResetPassword, MerchantInfo}) {
    apptest::reset();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(apptest::seen().boxes.back(), 32);
    EXPECT_FALSE(Shown(48));
  }
  EXPECT_EQ(Logged("0800"), 0);
}

TEST_F(ManagementRequests, LogonTransactionStartsTheTerminalUp) {
  sGVar.terminal.byTerminalActive = 0;
  apptest::script().boxes = {UI_MSG_ENTER};
  EXPECT_EQ(LogonTransaction(), 1);
  EXPECT_TRUE(Shown(72));
  TermConfig saved{};
  ASSERT_EQ(cfgFile_ReadTerminalConfig(&saved), 1);
  EXPECT_EQ(+saved.byTerminalActive, 1);
  EXPECT_FALSE(sim::printer::printed_pages().empty());  // the terminal settings
  // Declined: still not started up.
  Rule("logon rc 12");
  sGVar.terminal.byTerminalActive = 0;
  ASSERT_EQ(cfgFile_UpdateTerminalConfig(&sGVar.terminal), 1);
  EXPECT_EQ(LogonTransaction(), 0);
  ASSERT_EQ(cfgFile_ReadTerminalConfig(&saved), 1);
  EXPECT_EQ(+saved.byTerminalActive, 0);
  // Approved, but the active mark cannot be saved: a failure, not "done".
  Rule("logon approve");
  apptest::reset();
  apptest::script().boxes = {UI_MSG_ENTER};
  sim::printer::reset();
  mgmttest::failingWrites() = mgmttest::ActiveMarkFails();
  EXPECT_EQ(LogonTransaction(), 0);
  mgmttest::failingWrites() = {};
  EXPECT_TRUE(Shown(4));
  EXPECT_FALSE(Shown(72));
  EXPECT_TRUE(sim::printer::printed_pages().empty());
  ASSERT_EQ(cfgFile_ReadTerminalConfig(&saved), 1);
  EXPECT_EQ(+saved.byTerminalActive, 0);
}

class PurchaseCode : public apptest::AppEnv {};

TEST_F(PurchaseCode, StoredCodeOrNone) {
  char code[4] = "xyz";
  getPurchaseCode(code);
  EXPECT_STREQ(code, "000");
  // The page starts from the stored code; Back, a digit and Enter.
  uitest::scriptEach({"back", "7", "enter"});
  EXPECT_EQ(onlineSrvGetPurcahseCode(0), 1);
  getPurchaseCode(code);
  EXPECT_STREQ(code, "007");
  EXPECT_EQ(apptest::seen().boxes, (std::vector<int>{78}));
  // Cancelled: the stored code stays.
  uitest::scriptEach({"back", "9", "cancel"});
  EXPECT_EQ(onlineSrvGetPurcahseCode(0), 0);
  getPurchaseCode(code);
  EXPECT_STREQ(code, "007");
  // Not saved (the file may not grow past 3 bytes): said so, not "done".
  apptest::reset();
  uitest::scriptEach({"back", "9", "enter"});
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto prev = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small{3, old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const int stored = onlineSrvGetPurcahseCode(0);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, prev);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(apptest::seen().boxes, (std::vector<int>{4}));
  getPurchaseCode(code);
  EXPECT_STREQ(code, "007");
}

}  // namespace

// Writes of the file the test names fail (mgmttest::failingWrites).
extern "C" {
int __real_WriteFileWhole(const char* path, const void* data, size_t size);
int __wrap_WriteFileWhole(const char* path, const void* data, size_t size) {
  auto& f = mgmttest::failingWrites();
  const std::string p = path ? path : "";
  const bool named = !f.name.empty() && p.size() >= f.name.size() &&
                     p.compare(p.size() - f.name.size(), f.name.size(), f.name) == 0;
  if (named && (!f.when || f.when(data, size)) && f.passing-- <= 0) return -1;
  return __real_WriteFileWhole(path, data, size);
}
}
