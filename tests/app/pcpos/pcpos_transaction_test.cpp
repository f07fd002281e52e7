// The card transaction a cash-register request starts, against the test
// switch (a peer process on loopback): the swipe within the register's
// time-out, the PIN typed on the simulated PIN pad, and the response fields;
// also whole frames from a register on the serial port's pseudo-terminal
// through a pass of the main loop.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "app_fakes.h"
#include "cfg_records.h"
#include "cfg_ring.h"
#include "dmg_cash.h"
#include "dmg_keypad.h"
#include "dmg_ped.h"
#include "flow_steps.h"
#include "osal.h"
#include "osal_msr.h"
#include "osal_ped.h"
#include "pcpos.h"
#include "pcpos_register.h"
#include "peer_process.h"
#include "settings.h"
#include "sim/printer.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "online_terminal.h"
#include "trn_file_records.h"
#include "trn_files.h"
#include "ui_env.h"
#include "ui_msg.h"

// Things that happen at a moment of the virtual clock (a key, a swipe): run
// by the first pause of the code under test that reaches it.
namespace {
struct Scheduled {
  uint64_t atMs;
  std::function<void()> action;
};
std::vector<Scheduled> g_scheduled;
void after(uint64_t ms, std::function<void()> action) {
  g_scheduled.push_back({sim::clock::mono_ms() + ms, std::move(action)});
}
}  // namespace

extern "C" void __real_dmgBasic_DelayMs(uint32_t ms);
extern "C" void __wrap_dmgBasic_DelayMs(uint32_t ms) {
  __real_dmgBasic_DelayMs(ms);
  const uint64_t now = sim::clock::mono_ms();
  for (size_t i = 0; i < g_scheduled.size();) {
    if (g_scheduled[i].atMs > now) {
      ++i;
      continue;
    }
    auto action = std::move(g_scheduled[i].action);
    g_scheduled.erase(g_scheduled.begin() + static_cast<std::ptrdiff_t>(i));
    action();
  }
}

namespace {

// A card of the switch's table (tools/switch/cards.txt) and its PIN.
constexpr char kRichTrack[] = "6037991234567893=29121011234567890123";
constexpr char kRichPin[] = "1234";
// Titles of the purchase receipt's copies.
constexpr char kCustomerCopy[] = "خريد - رسيد مشتري";
constexpr char kMerchantCopy[] = "خريد - رسيد پذيرنده";

// The first line of each printed page that begins a receipt, in order.
std::vector<std::string> receiptTitles() {
  std::vector<std::string> titles;
  for (const auto& page : sim::printer::printed_pages()) {
    std::ifstream in(page + ".txt");
    std::string first;
    while (std::getline(in, first) && first.empty()) {
    }
    if (!first.empty() && first[0] != '[') titles.push_back(first);
  }
  return titles;
}

PcposRequest requestOf(int32_t code, const char* amount, uint8_t printCustomer, int32_t timeoutMs) {
  PcposRequest r;
  std::memset(&r, 0, sizeof r);
  r.iRequestCode = code;
  std::snprintf(r.szSessionId, sizeof r.szSessionId, "%s", "sess-7");
  std::snprintf(r.szAmount, sizeof r.szAmount, "%s", amount);
  r.byPrintCustomerReceipt = printCustomer;
  r.iReturnTimeout = timeoutMs;
  return r;
}

class PcposTransaction : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    ASSERT_EQ(terminal_.start(dir_), "");
    dmgMag_MagTek_Open();
    g_scheduled.clear();
  }
  void TearDown() override {
    g_scheduled.clear();
    terminal_.stop();
    simctl::msr::reset();
    AppEnv::TearDown();
  }
  PcposResponse run(const PcposRequest& request) {
    PcposResponse response;
    std::memset(&response, 0, sizeof response);
    pcposTransactionProccess(request, &response);
    return response;
  }
  uint32_t logged() {
    uint32_t n = 0;
    EXPECT_EQ(cFile_GetReordCount(TRNLOG_FILE, &n), 1);
    return n;
  }
  testsupport::OnlineTerminal terminal_;
};

TEST_F(PcposTransaction, ApprovedPurchaseAnswersItsFieldsAndIsFoundByLast) {
  simctl::msr::swipe("", kRichTrack, "");
  simctl::ped::script_pin(kRichPin);
  const PcposResponse r = run(requestOf(PCPOS_CODE_PURCHASE, "12000", 1, 0));
  EXPECT_STREQ(r.szResponseCode, "0");
  EXPECT_EQ(r.iRequestCode, PCPOS_CODE_PURCHASE);
  EXPECT_STREQ(r.szSessionId, "sess-7");
  EXPECT_STREQ(r.szAmount, "12000");
  EXPECT_STREQ(r.szMaskPan, "603799**7893");
  EXPECT_EQ(std::strlen(r.szRrn), 12u);
  // The STAN as a decimal number, not padded.
  EXPECT_TRUE(r.szTrace[0] >= '1' && r.szTrace[0] <= '9') << r.szTrace;
  EXPECT_EQ(std::string(r.szTrace).find_first_not_of("0123456789"), std::string::npos) << r.szTrace;
  EXPECT_STREQ(r.szDate, "20261212");
  EXPECT_STREQ(r.szTime, "1200");
  EXPECT_STREQ(r.szTerminalId, "12345678");
  ASSERT_EQ(logged(), 1u);
  TrnLogRecord rec;
  ASSERT_EQ(cFile_ReadRecord(TRNLOG_FILE, 0, &rec), 1);
  EXPECT_EQ(rec.byCashRegister, 1);
  // Both copies printed without a question.
  EXPECT_GE(sim::printer::printed_pages().size(), 2u);
  for (int id : apptest::seen().boxes) EXPECT_NE(id, 50);

  PcposResponse last;
  std::memset(&last, 0, sizeof last);
  EXPECT_EQ(fillpcposLastSuccessResponse(&last), 0);
  EXPECT_STREQ(last.szAmount, "12000");
}

// The register reaches the switch only once the PIN is in, and offers the
// store once, right after connecting (the keypad's flow connects before its
// menus); the approval's advice follows the receipts.
TEST_F(PcposTransaction, ConnectsAfterThePinAndOffersTheStoreOnce) {
  flowsteps::g_steps.clear();
  simctl::msr::swipe("", kRichTrack, "");
  simctl::ped::script_pin(kRichPin);
  const PcposResponse r = run(requestOf(PCPOS_CODE_PURCHASE, "12000", 1, 0));
  EXPECT_STREQ(r.szResponseCode, "0");
  EXPECT_EQ(flowsteps::g_steps,
            (std::vector<std::string>{"pin", "connect", "store", "exchange 2", "store", "exchange 6"}));
}

// The register's tones: two 200 ms beeps after an approval, one of 800 ms
// after a refusal (the terminal's own flow differs).
TEST_F(PcposTransaction, OutcomeTones) {
  const struct {
    const char* rule;
    const char* code;
    std::vector<std::string> tones;
  } cases[] = {{"", "0", {"tone=6 ms=200", "tone=6 ms=200"}}, {"purchase decline51", "51", {"tone=7 ms=800"}}};
  for (const auto& c : cases) {
    terminal_.peer()->Control("clear");
    if (*c.rule) {
      ASSERT_EQ(terminal_.peer()->Control(std::string("rule ") + c.rule), "ok\n");
    }
    sim::clear_events();
    simctl::msr::swipe("", kRichTrack, "");
    simctl::ped::script_pin(kRichPin);
    EXPECT_STREQ(run(requestOf(PCPOS_CODE_PURCHASE, "1000", 1, 0)).szResponseCode, c.code) << c.rule;
    EXPECT_EQ(testsupport::outcomeTones(), c.tones) << c.rule;
  }
}

TEST_F(PcposTransaction, BalanceInquiryAnswersTheSwitchCode) {
  simctl::msr::swipe("", kRichTrack, "");
  simctl::ped::script_pin(kRichPin);
  // An amount sent with the inquiry stays out of the message to the switch.
  const PcposResponse r = run(requestOf(PCPOS_CODE_BALANCE, "5000", 0, 0));
  EXPECT_STREQ(r.szResponseCode, "0");
  EXPECT_STREQ(r.szMaskPan, "603799**7893");
  EXPECT_EQ(std::strlen(r.szRrn), 12u);
  const std::string log = terminal_.peer()->Log();
  EXPECT_NE(log.find("balance"), std::string::npos) << log;
  EXPECT_NE(log.find("amount=-"), std::string::npos) << log;
  EXPECT_EQ(log.find("amount=5000"), std::string::npos) << log;
}

TEST_F(PcposTransaction, MerchantCopyWithoutThePrintFlagOnlyOnEnter) {
  const std::vector<std::string> both = {kCustomerCopy, kMerchantCopy}, customer = {kCustomerCopy};
  struct Case {
    int answer;
    std::vector<std::string> titles;
  } cases[] = {{UI_MSG_ENTER, both}, {UI_MSG_ESC, customer}};
  for (const auto& c : cases) {
    apptest::reset();
    sim::printer::reset();
    simctl::msr::swipe("", kRichTrack, "");
    simctl::ped::script_pin(kRichPin);
    apptest::script().boxById[50] = c.answer;  // print the merchant's receipt?
    const PcposResponse r = run(requestOf(PCPOS_CODE_PURCHASE, "1000", 0, 0));
    EXPECT_STREQ(r.szResponseCode, "0") << c.answer;
    EXPECT_EQ(receiptTitles(), c.titles) << c.answer;
  }
}

TEST_F(PcposTransaction, RefusalsBeforeTheCardChangeNothing) {
  struct Case {
    const char* what;
    int32_t code;
    const char* amount;
    uint8_t active;
    int battery;
    const char* want;
    int box;
  } cases[] = {
      {"unknown request code", 129, "100", 1, 5, "13", 127},
      {"terminal not active", PCPOS_CODE_PURCHASE, "100", 0, 5, "5", 90},
      {"battery low without charger", PCPOS_CODE_PURCHASE, "100", 1, 1, "6", 107},
      {"amount of no digits", PCPOS_CODE_PURCHASE, "", 1, 5, "4", -1},
      {"amount not digits", PCPOS_CODE_PURCHASE, "1e5", 1, 5, "4", -1},
      {"amount of zero", PCPOS_CODE_PURCHASE, "000", 1, 5, "4", -1},
  };
  uitest::overrides().charger = -1;
  simctl::msr::swipe("", kRichTrack, "");
  for (const auto& c : cases) {
    apptest::seen().boxes.clear();
    sGVar.terminal.byTerminalActive = c.active;
    uitest::overrides().battery = c.battery;
    const PcposResponse r = run(requestOf(c.code, c.amount, 0, 1000));
    EXPECT_STREQ(r.szResponseCode, c.want) << c.what;
    if (c.box >= 0) {
      ASSERT_FALSE(apptest::seen().boxes.empty()) << c.what;
      EXPECT_EQ(apptest::seen().boxes.back(), c.box) << c.what;
    }
  }
  EXPECT_EQ(logged(), 0u);
  EXPECT_TRUE(terminal_.peer()->Log().empty());
}

// The wait for the card: a key other than Esc starts the register's time-out
// again, Esc ends the wait at once.
TEST_F(PcposTransaction, NoSwipeWithinTheTimeOutAndEscAnswerTheirCodes) {
  struct Case {
    const char* key;  // pressed 4 s into the wait, or none
    const char* want;
    uint64_t answeredAfterMs;
  } cases[] = {
      {nullptr, "2", 5000},
      {"5", "2", 9000},
      {"enter", "2", 9000},
      {"cancel", "4", 4000},
  };
  for (const auto& c : cases) {
    const char* key = c.key;
    if (key) after(4000, [key] { sim::keys::post(uitest::linuxCode(key)); });
    const uint64_t start = sim::clock::mono_ms();
    EXPECT_STREQ(run(requestOf(PCPOS_CODE_PURCHASE, "100", 0, 5000)).szResponseCode, c.want) << (key ? key : "none");
    const uint64_t took = sim::clock::mono_ms() - start;
    EXPECT_GE(took, c.answeredAfterMs) << (key ? key : "none");
    EXPECT_LT(took, c.answeredAfterMs + 500) << (key ? key : "none");
  }
  EXPECT_EQ(logged(), 0u);
  EXPECT_TRUE(terminal_.peer()->Log().empty());
}

// Every failure once the card is read is answered with a code and records
// no transaction. Before the exchange no file changes; after it only the
// STAN counter moves and the purchase's reversal stays stored, so the switch
// undoes whatever it did (the terminal's configuration, the stored advice
// and an all-clear flags file).
TEST_F(PcposTransaction, FailuresAfterTheCardAnswerTheirCodeAndRecordNothing) {
  const RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const uint32_t closedPort = static_cast<uint32_t>(refusing.port());
  const uint32_t switchPort = sGVar.tranConn.link.head.dwPort;
  struct Case {
    const char* what;
    const char* track2;
    std::function<void()> arrange;
    const char* want;
    bool exchanged;
  } cases[] = {
      {"track 2 of 16 characters", "6037991234567893", [] {}, "4", false},
      {"track 2 not read", "", [] {}, "4", false},
      {"no connection to the switch", kRichTrack,
       [&] { sGVar.tranConn.link.head.dwPort = closedPort; }, "18", false},
      {"switch answers 91", kRichTrack, [&] { terminal_.peer()->Control("rule purchase down"); }, "91", true},
      // The receipt file cannot be replaced: the approved purchase is not recorded.
      {"transaction files cannot be written", kRichTrack,
       [] { ASSERT_EQ(mkdir("data/ONTRNRPURCHASE.DAT", 0700), 0); }, "18", true},
      // Full, and which record is the newest cannot be told: nothing is sent.
      {"ring of the last purchases cannot take a record", kRichTrack,
       [] {
         std::string ring(12 + 10 * 460, '\0');
         const RecFileHeader h{10, 460, 0xFFFFFFFFu};
         std::memcpy(&ring[0], &h, sizeof h);
         std::ofstream("data/" LASTTRN_FILE, std::ios::binary | std::ios::trunc) << ring;
       },
       "18", false},
  };
  const std::set<std::string> movedByAnExchange = {"TERMCONFIG.DAT", "ONADVICE.DAT", "gvar.dat"};
  for (const auto& c : cases) {
    sGVar.tranConn.link.head.dwPort = switchPort;
    terminal_.peer()->Control("clear");
    c.arrange();
    const auto before = apptest::dataFiles();
    const std::string sent = terminal_.peer()->Log();
    simctl::msr::swipe("track1", c.track2, "");
    simctl::ped::script_pin(kRichPin);
    const PcposResponse r = run(requestOf(PCPOS_CODE_PURCHASE, "2500", 0, 0));
    EXPECT_STREQ(r.szResponseCode, c.want) << c.what;
    for (const auto& [name, content] : apptest::dataFiles()) {
      const auto was = before.find(name);
      if (was != before.end() && was->second == content) continue;
      EXPECT_TRUE(c.exchanged && movedByAnExchange.count(name)) << c.what << ": " << name << " changed";
    }
    if (c.exchanged) {
      EXPECT_EQ(apptest::dataFile("ONADVICE.DAT").substr(0, 1), "\x05") << c.what << ": no reversal stored";
      EXPECT_EQ(apptest::dataFile("gvar.dat"), std::string(GVAR_COUNT, '\0')) << c.what;
    }
    if (!c.exchanged) {
      EXPECT_EQ(terminal_.peer()->Log(), sent) << c.what << ": the switch saw a request";
    }
    EXPECT_EQ(logged(), 0u) << c.what;
  }
}

// A register on the serial port's pseudo-terminal: its frame is read by a
// pass of the main loop, the card comes a second later and the PIN is typed
// on the PIN pad, and the answer goes back on the port.
class PcposRegister : public PcposTransaction {
 protected:
  void SetUp() override {
    PcposTransaction::SetUp();
    sGVar.cashConn.byLinkMode = CASH_SERIAL;
    peer_ = pcpostest::openRegisterPort();
    ASSERT_GE(peer_, 0);
    appMainLoopReset();
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    OsPortClose(DMG_CASH_PORT);
    PcposTransaction::TearDown();
  }
  int peer_ = -1;
};

// The register's answer to one frame: on the serial port, or over TCP through
// the server's hand-over; the frame is taken by a pass of the main loop.
std::string exchange(int serialPeer, bool tcp, const std::string& frame) {
  if (!tcp) {
    pcpostest::writeAll(serialPeer, frame);
    appMainLoopPass();
    return pcpostest::readFor(serialPeer, 2000);
  }
  g_srv_sck = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  EXPECT_EQ(bind(g_srv_sck, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(g_srv_sck, 4), 0);
  getsockname(g_srv_sck, reinterpret_cast<sockaddr*>(&a), &len);
  g_trans_flag = 0;
  std::thread server([] { cashServerServeOne(); });
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  pcpostest::writeAll(c, frame);
  for (int i = 0; i < 2000 && g_trans_flag.load() <= 0; ++i) usleep(1000);
  appMainLoopPass();
  const std::string answer = pcpostest::readFor(c, 2000);
  server.join();
  close(c);
  close(g_srv_sck);
  g_srv_sck = -1;
  return answer;
}

TEST_F(PcposRegister, PurchaseAndBalanceFramesGoThroughAMainLoopPass) {
  using pcpostest::member;
  struct Case {
    const char* what;
    std::string json;
    const char* code;
    const char* amount;
  } cases[] = {
      {"purchase",
       R"({"RequestCode":127,"sessionID":"reg-1","packageName":"shop","amount":"12000","printCustomerReceipt":true,"returnTimeout":30000})",
       "127", "12000"},
      {"balance", R"({"RequestCode":128,"sessionID":"reg-2","packageName":"shop","returnTimeout":30000})", "128", ""},
  };
  uint32_t purchases = 0;
  for (const bool tcp : {false, true}) {
    sGVar.cashConn.byLinkMode = tcp ? CASH_TCP_LAN : CASH_SERIAL;
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (tcp ? " over TCP" : " on the serial port");
      after(1000, [] { simctl::msr::swipe("", kRichTrack, ""); });
      simctl::ped::script_pin(kRichPin);
      const std::string answer = exchange(peer_, tcp, pcpostest::withCrc(c.json));
      EXPECT_TRUE(pcpostest::crcRight(answer)) << what << ": " << answer;
      EXPECT_EQ(member(answer, "RequestCode"), c.code) << what;
      EXPECT_EQ(member(answer, "sessionID"), c.json.substr(c.json.find("reg-"), 5)) << what;
      EXPECT_EQ(member(answer, "packageName"), "shop") << what;
      EXPECT_EQ(member(answer, "amount"), c.amount) << what;
      EXPECT_EQ(member(answer, "responseMessage"), "") << what;
      EXPECT_EQ(member(answer, "responseCode"), "0") << what;
      EXPECT_EQ(member(answer, "maskPan"), "603799**7893") << what;
      EXPECT_EQ(member(answer, "rrn").size(), 12u) << what;
      const std::string trace = member(answer, "trace");
      EXPECT_TRUE(!trace.empty() && trace[0] != '0' && trace.find_first_not_of("0123456789") == std::string::npos)
          << what << trace;
      EXPECT_EQ(member(answer, "date"), "20261212") << what;
      const std::string time = member(answer, "time");  // HHMM of the terminal's clock
      EXPECT_TRUE(time.size() == 4 && time.find_first_not_of("0123456789") == std::string::npos) << what << time;
      EXPECT_EQ(member(answer, "terminalID"), "12345678") << what;
      EXPECT_EQ(member(answer, "merchantID"), "000000000123456") << what;
      EXPECT_NE(member(answer, "serial"), "<absent>") << what;
      if (c.amount[0]) ++purchases;
      EXPECT_EQ(logged(), purchases) << what;  // a balance inquiry is not logged
    }
  }
}

}  // namespace
