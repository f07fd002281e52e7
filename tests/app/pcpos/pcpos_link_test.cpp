// The cash-register link with a register simulated by the test: on the serial
// port's pseudo-terminal through the main loop's serial turn, and over TCP
// through the server thread and the main loop's hand-over. Ready, Last and
// the frames that are refused; a refusal changes no file.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app_fakes.h"
#include "cfg_records.h"
#include "cfg_ring.h"
#include "dmg_cash.h"
#include "osal.h"
#include "pcpos.h"
#include "pcpos_register.h"
#include "sim/screen.h"
#include "sim/sim.h"
#include "trn_file_records.h"

namespace {

using namespace pcpostest;

TrnLogRecord logRecord(uint8_t cash, const char* amount, const char* date, const char* time) {
  TrnLogRecord r;
  std::memset(&r, 0, sizeof r);
  r.byType = 2;
  r.byCashRegister = cash;
  std::strcpy(r.szAmount, amount);
  std::strcpy(r.szDate, date);
  std::strcpy(r.szTime, time);
  std::strcpy(r.szRrn, "000000000001");
  return r;
}

constexpr char kSwipePrompt[] = "لطفا کارت بکشيد";

bool swipePromptShown() {
  for (const auto& d : uitest::drawnTexts())
    if (d.text == kSwipePrompt) return true;
  return false;
}

// Frames refused before any card is asked for, with the code and the message
// they are answered with (-1: none).
struct Refused {
  std::string what;
  std::string frame;
  const char* code;
  int box;
};
std::vector<Refused> refusedFrames() {
  const std::string good = R"({"RequestCode":127,"sessionID":"s1","amount":"1000","returnTimeout":1})";
  std::string badCrc = withCrc(good);
  badCrc.back() = badCrc.back() == '0' ? '1' : '0';
  const std::string purchase = R"({"RequestCode":127,"sessionID":"s1","amount":)";
  std::vector<Refused> cases = {
      {"wrong CRC", badCrc, "13", 126},
      {"truncated", withCrc(good).substr(0, good.size() + 3), "13", 126},
      {"Ready with a wrong CRC", "{\"Ready\"}00000000", "13", 126},
      {"Last with a wrong CRC", "{\"Last\"}00000000", "13", 126},
      {"unknown request code", withCrc(R"({"RequestCode":129,"amount":"1000"})"), "13", 127},
      {"request code twice", withCrc(R"({"RequestCode":128,"amount":"5","RequestCode":127})"), "13", 127},
      {"amount twice", withCrc(purchase + R"("1","amount":"9"})"), "13", 127},
      {"no request code", withCrc(R"({"amount":"1000"})"), "13", 127},
      {"text between tokens", withCrc(R"({"RequestCode":127 1,"amount":"1000"})"), "13", 127},
      {"session id longer than its field",
       withCrc(R"({"RequestCode":127,"sessionID":")" + std::string(300, 'x') + R"(","amount":"1"})"), "13", 127},
  };
  const char* amounts[] = {R"(-100")",   R"(x5000")",         R"("-100")", R"("+100")",
                           R"("0")",     "\"\xDB\xB1\xDB\xB0\"", R"("1e5")", R"("12.50")",
                           R"("")",      R"("1234567890123")", "100"};
  for (const char* a : amounts) cases.push_back({std::string("amount ") + a, withCrc(purchase + a + "}"), "4", -1});
  cases.push_back({"amount longer than the frame's field", withCrc(purchase + "\"" + std::string(40, '9') + "\"}"), "4", -1});
  cases.push_back({"no amount", withCrc(R"({"RequestCode":127,"sessionID":"s1"})"), "4", -1});
  return cases;
}

// Each frame sent as the link sends it is answered with its code (and its
// message), no card is asked for and no file changes.
void expectRefused(const std::vector<Refused>& cases, const std::function<std::string(const std::string&)>& send,
                   const char* terminalId) {
  const auto before = apptest::dataFiles();
  sim::screen::clear_log();
  for (const auto& c : cases) {
    apptest::seen().boxes.clear();
    const std::string answer = send(c.frame);
    EXPECT_TRUE(crcRight(answer)) << c.what << ": " << answer;
    EXPECT_EQ(member(answer, "responseCode"), c.code) << c.what;
    EXPECT_EQ(member(answer, "terminalID"), terminalId) << c.what;
    if (c.box >= 0) {
      ASSERT_FALSE(apptest::seen().boxes.empty()) << c.what;
      EXPECT_EQ(apptest::seen().boxes.back(), c.box) << c.what;
    }
  }
  EXPECT_FALSE(swipePromptShown());
  EXPECT_EQ(apptest::dataFiles(), before);
}

class PcposLink : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    sGVar = GlobalVars{};
    sGVar.terminal.byTerminalActive = 1;
    std::strcpy(sGVar.merchant.szTerminalId, "12345678");
    std::strcpy(sGVar.merchant.szMerchantId, "000000000012345");
    sGVar.cashConn.byLinkMode = CASH_SERIAL;
    peer_ = openRegisterPort();
    ASSERT_GE(peer_, 0);
    ASSERT_EQ(cFile_InitFiles(), 1);
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    OsPortClose(DMG_CASH_PORT);
    AppEnv::TearDown();
  }
  // One frame from the register, one serial turn, the terminal's answer.
  std::string turn(const std::string& frame, int* handled = nullptr) {
    writeAll(peer_, frame);
    const int h = SerialCashProcess();
    if (handled) *handled = h;
    return readFor(peer_, 200);
  }
  // Waits, within a bound, until `n` bytes wait on the terminal's side: the
  // pseudo-terminal hands what the register wrote over asynchronously. The
  // terminal's side is found among this process's descriptors by its name.
  static bool terminalHolds(size_t n) {
    const std::string name = simctl::port::peer_path(DMG_CASH_PORT);
    int master = -1;
    if (DIR* d = opendir("/proc/self/fd")) {
      char pts[64];
      while (dirent* e = readdir(d)) {
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && ptsname_r(fd, pts, sizeof pts) == 0 && name == pts) master = fd;
      }
      closedir(d);
    }
    int waiting = 0;
    for (int i = 0; master >= 0 && i < 5000; ++i) {
      if (ioctl(master, FIONREAD, &waiting) == 0 && waiting >= static_cast<int>(n)) return true;
      usleep(1000);
    }
    return false;
  }
  int peer_ = -1;
};

TEST_F(PcposLink, ReadyIsAnsweredWithOkAndTheNextReadIsTheCommand) {
  std::string ok;
  std::thread registerSide([&] {
    writeAll(peer_, withCrc("{\"Ready\"}"));
    ok = readFor(peer_, 2000);
    writeAll(peer_, withCrc(R"({"RequestCode":129,"sessionID":"s9","amount":"100"})"));
  });
  // The turn that reads Ready waits at most 100 ms for the command; keep
  // turning until the command has been answered.
  std::string answer;
  for (int i = 0; i < 50 && answer.empty(); ++i) {
    SerialCashProcess();
    answer = readFor(peer_, 20);
  }
  registerSide.join();
  EXPECT_EQ(ok, "{Ok}4E018D91");
  EXPECT_TRUE(crcRight(answer)) << answer;
  EXPECT_EQ(member(answer, "RequestCode"), "129");
  EXPECT_EQ(member(answer, "sessionID"), "s9");
  EXPECT_EQ(member(answer, "responseCode"), "13");
  ASSERT_FALSE(apptest::seen().boxes.empty());
  EXPECT_EQ(apptest::seen().boxes.back(), 127);
}

TEST_F(PcposLink, RefusedFramesAreAnsweredWithTheirCodeAndChangeNoFile) {
  const TrnLogRecord rec = logRecord(1, "5000", "20261211", "093015");
  ASSERT_EQ(cFile_AddRecord(TRNLOG_FILE, &rec), 1);
  expectRefused(refusedFrames(), [this](const std::string& f) { return turn(f); }, "12345678");
}

// A frame that two reads deliver is two frames: the first is refused by its
// CRC, the second does not begin with a brace and gets no answer.
TEST_F(PcposLink, FrameSplitOverTwoReadsIsRefused) {
  const std::string frame = withCrc(R"({"RequestCode":127,"sessionID":"s1","amount":"1000"})");
  const auto before = apptest::dataFiles();
  sim::screen::clear_log();
  const std::string first = turn(frame.substr(0, 20));
  EXPECT_EQ(member(first, "responseCode"), "13");
  int handled = -1;
  EXPECT_EQ(turn(frame.substr(20), &handled), "");
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(swipePromptShown());
  EXPECT_EQ(apptest::dataFiles(), before);
}

// "Last" or "Ready" inside a value is text, not the frame's command: the
// purchase runs (and, with no card, is answered with code 2).
TEST_F(PcposLink, CommandWordsInsideValuesAreText) {
  const TrnLogRecord rec = logRecord(1, "5000", "20261211", "093015");
  ASSERT_EQ(cFile_AddRecord(TRNLOG_FILE, &rec), 1);
  sim::screen::clear_log();
  const std::string answer =
      turn(withCrc(R"({"RequestCode":127,"sessionID":"Last","packageName":"Ready","amount":"1000","returnTimeout":1})"));
  EXPECT_EQ(member(answer, "sessionID"), "Last");
  EXPECT_EQ(member(answer, "responseCode"), "2");
  EXPECT_EQ(member(answer, "amount"), "1000");
  EXPECT_TRUE(swipePromptShown());
}

TEST_F(PcposLink, OversizedFrameIsRefusedAndItsTailIgnored) {
  const std::string big = withCrc(R"({"RequestCode":127,"packageName":")" + std::string(1500, 'p') + "\"}");
  const auto before = apptest::dataFiles();
  writeAll(peer_, big);
  ASSERT_TRUE(terminalHolds(big.size()));
  EXPECT_EQ(SerialCashProcess(), 1);
  std::string answer = readFor(peer_, 200);
  EXPECT_EQ(member(answer, "responseCode"), "13");
  // The rest of the frame does not begin with a brace: no answer.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SerialCashProcess(), 0);
  EXPECT_EQ(readFor(peer_, 100), "");
  EXPECT_EQ(apptest::dataFiles(), before);
}

TEST_F(PcposLink, NoiseAndSilenceGetNoAnswer) {
  int handled = -1;
  EXPECT_EQ(turn("Ready", &handled), "");
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(SerialCashProcess(), 0);
  EXPECT_EQ(readFor(peer_, 50), "");
}

TEST_F(PcposLink, LastAnswersTheNewestApprovedRegisterRecord) {
  TrnLogRecord older = logRecord(1, "5000", "20261211", "093015");
  TrnLogRecord refused = logRecord(1, "6000", "20261211", "100000");
  refused.byResponseCode = 51;
  TrnLogRecord ownFlow = logRecord(0, "7000", "20261212", "110000");
  for (auto* r : {&older, &refused, &ownFlow}) ASSERT_EQ(cFile_AddRecord(TRNLOG_FILE, r), 1);
  const std::string answer = turn(withCrc("{\"Last\"}"));
  EXPECT_TRUE(crcRight(answer)) << answer;
  EXPECT_EQ(member(answer, "RequestCode"), "0");
  EXPECT_EQ(member(answer, "amount"), "5000");
  EXPECT_EQ(member(answer, "date"), "20261211");
  EXPECT_EQ(member(answer, "time"), "0930");
  EXPECT_EQ(member(answer, "responseCode"), "");
  EXPECT_EQ(member(answer, "rrn"), "");
  EXPECT_EQ(member(answer, "merchantID"), "000000000012345");
}

TEST_F(PcposLink, LastWithAnEmptyLogSendsTheLiveFieldsOnly) {
  const std::string answer = turn(withCrc("{\"Last\"}"));
  EXPECT_TRUE(crcRight(answer)) << answer;
  EXPECT_EQ(member(answer, "amount"), "");
  EXPECT_EQ(member(answer, "terminalID"), "12345678");
  ASSERT_FALSE(apptest::seen().boxes.empty());
  EXPECT_EQ(apptest::seen().boxes.back(), 70);
}

// A register on TCP: one request a connection, answered on that connection.
class PcposTcp : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    sGVar = GlobalVars{};
    sGVar.terminal.byTerminalActive = 1;
    std::strcpy(sGVar.merchant.szTerminalId, "87654321");
    sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
    ASSERT_EQ(cFile_InitFiles(), 1);
    g_srv_sck = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(g_srv_sck, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(g_srv_sck, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(g_srv_sck, 4), 0);
    socklen_t len = sizeof a;
    getsockname(g_srv_sck, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    g_trans_flag = 0;
    cashServerTakeFailure();
  }
  void TearDown() override {
    close(g_srv_sck);
    g_srv_sck = -1;
    AppEnv::TearDown();
  }
  // Sends `frame` as a register and returns what came back on the connection.
  std::string request(const std::string& frame) {
    std::thread server([] { cashServerServeOne(); });
    const int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    EXPECT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    writeAll(c, frame);
    int handled = 0;
    for (int i = 0; i < 2000 && !handled; ++i) {
      handled = TcpCashProcess();
      if (!handled) usleep(1000);
    }
    EXPECT_EQ(handled, 1);
    // The answer releases the server thread at once, not at its next look
    // at the flag (a second later).
    const auto released = std::chrono::steady_clock::now();
    server.join();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released);
    EXPECT_LT(ms.count(), 900);
    std::string got = readFor(c, 2000);
    close(c);
    EXPECT_EQ(g_trans_flag.load(), -10);
    return got;
  }
  uint16_t port_ = 0;
};

TEST_F(PcposTcp, RequestsAreAnsweredOnTheirConnection) {
  TrnLogRecord rec = logRecord(1, "4200", "20261210", "081500");
  ASSERT_EQ(cFile_AddRecord(TRNLOG_FILE, &rec), 1);
  EXPECT_EQ(request(withCrc("{\"Ready\"}")), "{Ok}4E018D91");
  const std::string last = request(withCrc("{\"Last\"}"));
  EXPECT_TRUE(crcRight(last)) << last;
  EXPECT_EQ(member(last, "amount"), "4200");
  EXPECT_EQ(member(last, "terminalID"), "87654321");
  const auto before = apptest::dataFiles();
  const std::string bad = request(withCrc(R"({"RequestCode":127})").replace(0, 1, "{ "));
  EXPECT_EQ(member(bad, "responseCode"), "13");
  const std::string unknown = request(withCrc(R"({"RequestCode":130,"sessionID":"t"})"));
  EXPECT_EQ(member(unknown, "responseCode"), "13");
  EXPECT_EQ(member(unknown, "sessionID"), "t");
  EXPECT_EQ(apptest::dataFiles(), before);
}

// Over TCP as on the serial port: every refused frame, and one longer than a
// read, is answered with its error on its connection and changes no file.
TEST_F(PcposTcp, RefusedFramesAreAnsweredOnTheirConnection) {
  auto cases = refusedFrames();
  cases.push_back({"oversized", withCrc(R"({"RequestCode":127,"packageName":")" + std::string(1500, 'p') + "\"}"),
                   "13", 126});
  expectRefused(cases, [this](const std::string& f) { return request(f); }, "87654321");
}

// The first read of a split frame is the frame: refused by its CRC, and the
// connection is closed after the answer.
TEST_F(PcposTcp, FrameSplitOverTwoReadsIsRefused) {
  const std::string frame = withCrc(R"({"RequestCode":127,"sessionID":"s1","amount":"1000"})");
  const auto before = apptest::dataFiles();
  std::thread server([] { cashServerServeOne(); });
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port_);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  writeAll(c, frame.substr(0, 20));
  for (int i = 0; i < 2000 && g_trans_flag.load() <= 0; ++i) usleep(1000);
  writeAll(c, frame.substr(20));
  EXPECT_EQ(TcpCashProcess(), 1);
  const std::string answer = readFor(c, 2000);
  server.join();
  close(c);
  EXPECT_TRUE(crcRight(answer)) << answer;
  EXPECT_EQ(member(answer, "responseCode"), "13");
  EXPECT_EQ(apptest::dataFiles(), before);
}

}  // namespace

namespace {

std::atomic<bool> g_failListen{false};
std::atomic<bool> g_failThreadStart{false};
std::atomic<int> g_addressMissing{0};  // binds that find no such address; negative: every one
std::atomic<int> g_bindCalls{0};

// The server that start-up opens: only in the TCP link modes, only on a
// terminal with Ethernet or Wi-Fi, on the configured address and port.
class PcposServerStart : public PcposTcp {
 protected:
  void SetUp() override {
    PcposTcp::SetUp();
    // The fixture's own listening socket gives a port that is free now.
    close(g_srv_sck);
    g_srv_sck = -1;
  }
  void TearDown() override {
    if (cashServerRunning() > 0) {
      cashServerStop();
      wakeServer();
      for (int i = 0; i < 5000 && cashServerRunning() > 0; ++i) usleep(1000);
    }
    PcposTcp::TearDown();
  }
  sockaddr_in loopback() const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    return a;
  }
  // Wakes the thread from its accept, so it sees a stop.
  void wakeServer() const {
    const int c = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback();
    connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    close(c);
  }
  // A register connects and says Ready; the main loop's turn answers Ok.
  void readyIsAnswered() const {
    const int c = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback();
    ASSERT_EQ(connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    writeAll(c, withCrc("{\"Ready\"}"));
    int handled = 0;
    for (int i = 0; i < 5000 && !handled; ++i) {
      handled = TcpCashProcess();
      if (!handled) usleep(1000);
    }
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(readFor(c, 2000), "{Ok}4E018D91");
    close(c);
  }
  static void fitted(const char* lan, const char* wifi) {
    OsRegSetValue("ro.fac.eth", lan);
    OsRegSetValue("ro.fac.wifi", wifi);
  }
};

TEST_F(PcposServerStart, OpensNothingOutsideTheTcpModesOrWithoutANetwork) {
  fitted("120", "0");
  sGVar.cashConn.wPort = port_;
  for (uint8_t mode : {uint8_t{CASH_SERIAL}, uint8_t{1}}) {
    sGVar.cashConn.byLinkMode = mode;
    EXPECT_EQ(network_server_setup(), 0);
    EXPECT_EQ(g_srv_sck, -1);
    EXPECT_EQ(cashServerRunning(), 0);
  }
  fitted("0", "0");
  sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
  EXPECT_EQ(network_server_setup(), 0);
  EXPECT_EQ(g_srv_sck, -1);
}

TEST_F(PcposServerStart, RefusesAPortOfZeroOrAnAddressThatIsNoDottedQuad) {
  fitted("120", "50");
  sGVar.cashConn.byLinkMode = CASH_TCP_WIFI;
  sGVar.cashConn.wPort = 0;
  EXPECT_EQ(network_server_setup(), -1);
  sGVar.cashConn.wPort = port_;
  std::strcpy(sGVar.cashConn.netIf.szIp, "127.0.0.1x");
  EXPECT_EQ(network_server_setup(), -1);
  EXPECT_EQ(cashServerRunning(), 0);
}

TEST_F(PcposServerStart, ListensOnTheConfiguredAddressAndAnswersThere) {
  fitted("120", "0");
  sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
  sGVar.cashConn.wPort = port_;
  std::strcpy(sGVar.cashConn.netIf.szIp, "127.000.000.001");
  ASSERT_EQ(network_server_setup(), 0);
  for (int i = 0; i < 2000 && cashServerRunning() == 0; ++i) usleep(1000);
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ASSERT_EQ(getsockname(g_srv_sck, reinterpret_cast<sockaddr*>(&bound), &len), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);  // not every address
  EXPECT_EQ(ntohs(bound.sin_port), port_);

  readyIsAnswered();
}

// A socket that cannot listen, or a server thread that cannot start, leaves
// no thread and no socket behind: the port is free again.
TEST_F(PcposServerStart, AFailedListenOrThreadStartClosesTheSocket) {
  fitted("120", "0");
  sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
  sGVar.cashConn.wPort = port_;
  std::strcpy(sGVar.cashConn.netIf.szIp, "127.0.0.1");
  for (std::atomic<bool>* fail : {&g_failListen, &g_failThreadStart}) {
    SCOPED_TRACE(fail == &g_failListen ? "listen" : "thread start");
    fail->store(true);
    const int started = network_server_setup();
    fail->store(false);
    EXPECT_EQ(started, -1);
    EXPECT_EQ(g_srv_sck, -1);
    EXPECT_EQ(cashServerRunning(), 0);
    EXPECT_EQ(cashServerTakeFailure(), 1);  // logged, and shown by the next TCP turn
    // Another socket without address reuse binds only to a port no one holds.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    close(probe);
  }
}

// The thread ends when its socket can never accept, rather than turning on
// the failing accept for ever.
TEST_F(PcposServerStart, ThreadEndsWhenItsSocketCannotAccept) {
  g_srv_sck = socket(AF_INET, SOCK_STREAM, 0);  // never listens
  ASSERT_GE(g_srv_sck, 0);
  std::atomic<bool> ended{false};
  std::thread server([&] {
    cash_server_thr(nullptr);
    ended = true;
  });
  for (int i = 0; i < 2000 && !ended; ++i) usleep(1000);
  EXPECT_TRUE(ended.load());
  if (!ended) cashServerStop();
  server.join();
}

// A stop asked for while no server runs does not end the next server at once.
TEST_F(PcposServerStart, StopWithNoServerRunningLeavesTheNextStartServing) {
  cashServerStop();
  g_srv_sck = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = loopback();
  ASSERT_EQ(bind(g_srv_sck, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(g_srv_sck, 4), 0);
  std::thread server([] { cash_server_thr(nullptr); });
  readyIsAnswered();
  // Stop it: the request now reaches the running thread.
  for (int i = 0; i < 2000 && cashServerRunning() == 0; ++i) usleep(1000);
  cashServerStop();
  wakeServer();
  server.join();
  EXPECT_EQ(cashServerRunning(), 0);
}

// Twenty idle connections and a client that keeps reconnecting do not keep
// a register's Ready from being answered within the frame deadline; the idle
// ones are closed once it has passed.
TEST_F(PcposServerStart, IdleAndReconnectingClientsDoNotHoldTheLink) {
  g_srv_sck = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = loopback();
  ASSERT_EQ(bind(g_srv_sck, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(g_srv_sck, 4), 0);
  std::thread server([] { cash_server_thr(nullptr); });
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) {
    const int c = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    idle.push_back(c);
  }
  std::atomic<bool> stop{false};
  std::thread reconnecting([&] {
    for (int i = 0; i < 5000 && !stop; ++i) {
      const int c = socket(AF_INET, SOCK_STREAM, 0);
      connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a);
      usleep(1000);
      close(c);
    }
  });
  usleep(50000);
  const uint64_t start = sim::clock::mono_ms();
  readyIsAnswered();
  EXPECT_LT(sim::clock::mono_ms() - start, 5000u);
  stop = true;
  reconnecting.join();

  sim::clock::advance(5001);
  for (const int c : idle) {
    pollfd p{c, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1);
    char b;
    EXPECT_LE(recv(c, &b, 1, 0), 0);  // closed without an answer
    close(c);
  }
  cashServerStop();
  wakeServer();
  server.join();
}

// Start-up comes before DHCP or the Wi-Fi join has set the configured
// address: the server binds once it exists; one that never comes is logged
// and shown once a minute has passed.
TEST_F(PcposServerStart, WaitsForItsAddressAndReportsOneThatNeverComes) {
  fitted("120", "0");
  sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
  sGVar.cashConn.wPort = port_;
  std::strcpy(sGVar.cashConn.netIf.szIp, "127.0.0.1");
  g_addressMissing = 1;
  ASSERT_EQ(network_server_setup(), 0);
  bool listening = false;  // after the next try, a second later
  for (int i = 0; i < 3000 && !listening; ++i) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback();
    listening = connect(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(probe);
    if (!listening) usleep(1000);
  }
  ASSERT_TRUE(listening);
  readyIsAnswered();
  EXPECT_EQ(cashServerTakeFailure(), 0);
  cashServerStop();
  wakeServer();
  for (int i = 0; i < 5000 && cashServerRunning() > 0; ++i) usleep(1000);

  g_addressMissing = -1;
  sim::screen::clear_log();
  const int bindsBefore = g_bindCalls.load();
  ASSERT_EQ(network_server_setup(), 0);
  // Start-up binds once, then the thread; the minute counts from the
  // thread's first bind, so the clock moves only once it has tried.
  for (int i = 0; i < 10000 && g_bindCalls.load() < bindsBefore + 2; ++i) usleep(1000);
  ASSERT_GE(g_bindCalls.load(), bindsBefore + 2);
  EXPECT_EQ(TcpCashProcess(), 0);  // nothing to show yet
  sim::clock::advance(60001);
  int shown = 0;
  for (int i = 0; i < 10000 && !shown; ++i) {
    shown = TcpCashProcess();
    if (!shown) usleep(1000);
  }
  g_addressMissing = 0;
  EXPECT_EQ(shown, 1);
  bool drawn = false;
  for (const auto& d : uitest::drawnTexts()) drawn = drawn || d.text == "راه اندازي نشد";
  EXPECT_TRUE(drawn);
  EXPECT_NE(testsupport::shell("cat log/*.log 2>/dev/null").find("cash-register server: address still missing"),
            std::string::npos);
  cashServerStop();
  for (int i = 0; i < 5000 && cashServerRunning() > 0; ++i) usleep(1000);
  EXPECT_EQ(cashServerRunning(), 0);
}

// A port another program holds is a failure at start-up, logged and shown.
TEST_F(PcposServerStart, PortInUseIsReported) {
  fitted("120", "0");
  sGVar.cashConn.byLinkMode = CASH_TCP_LAN;
  sGVar.cashConn.wPort = port_;
  std::strcpy(sGVar.cashConn.netIf.szIp, "127.0.0.1");
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = loopback();
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  EXPECT_EQ(network_server_setup(), -1);
  close(holder);
  EXPECT_EQ(cashServerRunning(), 0);
  EXPECT_EQ(TcpCashProcess(), 1);
  EXPECT_EQ(cashServerTakeFailure(), 0);  // shown once
  // The log names the cause in the C library's words.
  const std::string log = testsupport::shell("cat log/*.log 2>/dev/null");
  EXPECT_NE(log.find("cash-register server: bind or listen: Address already in use"), std::string::npos);
}

// Out of descriptors, the connection waits in the backlog while the thread
// pauses before its next try; it is served once a descriptor is free.
TEST_F(PcposServerStart, AcceptOutOfDescriptorsPausesAndServesLater) {
  g_srv_sck = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port_);
  ASSERT_EQ(bind(g_srv_sck, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(g_srv_sck, 4), 0);
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(c);  // the read that follows the accept ends at once
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  const int lowestFree = dup(0);
  close(lowestFree);
  rlimit none{static_cast<rlim_t>(lowestFree), old.rlim_max};
  const uint64_t before = sim::clock::mono_ms();
  setrlimit(RLIMIT_NOFILE, &none);
  const int served = cashServerServeOne();
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(served, -1);
  EXPECT_GE(sim::clock::mono_ms() - before, 100u);
  EXPECT_EQ(cashServerServeOne(), 0);
}

}  // namespace

// Failures of the server's start, injected into the calls it makes.
extern "C" {
int __real_listen(int fd, int backlog);
int __real_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg);
int __wrap_listen(int fd, int backlog) {
  if (g_failListen) {
    errno = EADDRINUSE;
    return -1;
  }
  return __real_listen(fd, backlog);
}
int __real_bind(int fd, const sockaddr* addr, socklen_t len);
int __wrap_bind(int fd, const sockaddr* addr, socklen_t len) {
  g_bindCalls.fetch_add(1);
  int left = g_addressMissing.load();
  while (left != 0 && !g_addressMissing.compare_exchange_weak(left, left > 0 ? left - 1 : left)) {
  }
  if (left != 0) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  return __real_bind(fd, addr, len);
}
int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg) {
  if (g_failThreadStart) return EAGAIN;
  return __real_pthread_create(thread, attr, body, arg);
}
}
