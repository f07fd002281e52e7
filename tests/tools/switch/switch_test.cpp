// Test switch: the program on a loopback port, fed frames that the
// terminal's codec builds, with PIN blocks from the simulated PIN pad and
// from the openssl command, and its replies read back by the codec and by
// tshark's ISO 8583 dissector; over TLS, to an OpenSSL client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "codepage.h"
#include "dl_iso8583.h"
#include "dmg_ped.h"
#include "osal_ped.h"
#include "settings.h"
#include "switch_host.h"
#include "switch_process.h"
#include "iconv_cmd.h"
#include "temp_root.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using Fields = std::map<int, std::string>;

// Keys of the test's own settings file: not the built-in defaults, so a
// switch that used anything but the setting would fail.
const char kPinKey[] = "0123456789ABCDEFFEDCBA9876543210";
const char kDataKey[] = "1122334455667788";

const char kRichPan[] = "6037991234567893";
const char kRichTrack[] = "6037991234567893=29121011234567890123";  // 37 characters
const char kPoorPan[] = "6037990000000014";
const char kPoorTrack[] = "6037990000000014=2912101000000000000";

std::string Hex(const std::string& b) {
  static const char k[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) {
    s += k[c >> 4];
    s += k[c & 15];
  }
  return s;
}

// The track as the terminal sends it: "=" as "D", padded to an even count.
std::string WireTrack(std::string t) {
  for (char& c : t)
    if (c == '=') c = 'D';
  if (t.size() % 2) t += '0';
  return t;
}

// Frame: length, TPDU 60 0003 0001, the packed message.
std::string Frame(const Fields& fields) {
  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1987_GetHandler(&h);
  DL_ISO8583_MSG m;
  DL_ISO8583_MSG_Init(nullptr, 0, &m);
  for (const auto& [f, v] : fields)
    DL_ISO8583_MSG_SetField_Bin(static_cast<DL_UINT16>(f), reinterpret_cast<const DL_UINT8*>(v.data()),
                                static_cast<DL_UINT16>(v.size()), &m);
  uint8_t out[1024];
  DL_UINT32 n = 0;
  EXPECT_EQ(0, DL_ISO8583_MSG_Pack(&h, &m, out, sizeof out, &n));
  DL_ISO8583_MSG_Free(&m);
  const size_t total = n + 5;
  return std::string{char(total >> 8), char(total & 0xFF), 0x60, 0x00, 0x03, 0x00, 0x01} +
         std::string(reinterpret_cast<char*>(out), n);
}

// A reply frame's fields, unpacked by the codec after the 7-byte head.
Fields Unframe(const std::string& frame) {
  Fields out;
  if (frame.size() < 7) return out;
  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1987_GetHandler(&h);
  DL_ISO8583_MSG m;
  DL_ISO8583_MSG_Init(nullptr, 0, &m);
  EXPECT_EQ(0, DL_ISO8583_MSG_Unpack(&h, reinterpret_cast<const DL_UINT8*>(frame.data()) + 7,
                                     static_cast<DL_UINT32>(frame.size() - 7), &m));
  for (int f = 0; f <= 128; ++f)
    if (f != 1 && m.field[f].ptr) out[f] = std::string(reinterpret_cast<char*>(m.field[f].ptr), m.field[f].len);
  DL_ISO8583_MSG_Free(&m);
  return out;
}

int Connect(int port) { return testsupport::ConnectLoopback(port); }

bool ReadN(int fd, std::string* out, size_t n) {
  while (n > 0) {
    char buf[1024];
    ssize_t r = recv(fd, buf, n < sizeof buf ? n : sizeof buf, 0);
    if (r <= 0) return false;
    out->append(buf, static_cast<size_t>(r));
    n -= static_cast<size_t>(r);
  }
  return true;
}

// One reply frame, read whole by its length.
std::string ReadFrame(int fd) {
  std::string f;
  if (!ReadN(fd, &f, 2)) return "";
  const size_t len = static_cast<uint8_t>(f[0]) << 8 | static_cast<uint8_t>(f[1]);
  return ReadN(fd, &f, len) ? f : "";
}

class TestSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.open("switch-test", false);
    ASSERT_FALSE(dir_.empty());
    std::ofstream(dir_ + "/settings.ini") << "[ped]\npsp_pin_key = " << kPinKey << "\npsp_data_key = " << kDataKey
                                          << "\n";
    sw_.set_dir(dir_);
  }
  void TearDown() override { root_.close(); }

  void Start(const std::vector<std::string>& extra = {}) {
    ASSERT_TRUE(sw_.Start(extra)) << "switch did not start";
    fd_ = Connect(sw_.port());
    ASSERT_GE(fd_, 0);
  }
  ~TestSwitch() override {
    if (fd_ >= 0) close(fd_);
  }

  Fields Purchase(const std::string& stan, const std::string& amount, const std::string& track,
                  const std::string& pin_block) {
    return {{0, "0200"}, {3, "000000"}, {4, amount}, {11, stan}, {22, "021"}, {24, "003"}, {25, "00"},
            {35, WireTrack(track)}, {41, "12345678"}, {42, "000000123456789"}, {52, pin_block},
            {62, "000001"}};
  }
  Fields Balance(const std::string& stan, const std::string& track, const std::string& pin_block) {
    return {{0, "0100"}, {3, "310000"}, {11, stan}, {22, "021"}, {24, "003"}, {25, "00"},
            {35, WireTrack(track)}, {41, "12345678"}, {42, "000000123456789"}, {52, pin_block}};
  }
  std::string Block(const std::string& pin, const std::string& pan) {
    return testsupport::OpensslPinBlock(dir_, kPinKey, pin, pan);
  }

  std::string Exchange(const Fields& request) {
    const std::string f = Frame(request);
    EXPECT_EQ(static_cast<ssize_t>(f.size()), send(fd_, f.data(), f.size(), MSG_NOSIGNAL));
    return ReadFrame(fd_);
  }
  void Send(const Fields& request) {
    const std::string f = Frame(request);
    ASSERT_EQ(static_cast<ssize_t>(f.size()), send(fd_, f.data(), f.size(), MSG_NOSIGNAL));
  }
  std::string Log() {
    std::ifstream in(dir_ + "/switch.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::TempRoot root_;
  std::string dir_;
  testsupport::SwitchProcess sw_{POSVANE_SWITCH, POSVANE_SOURCE_DIR "/tools/switch/cards.txt"};
  int fd_ = -1;
};

TEST_F(TestSwitch, ApprovesAPurchaseWithTheRightPinAndEchoesTheRequest) {
  Start({"--clock", "1212213045"});
  const std::string frame = Exchange(Purchase("000123", "000000120000", kRichTrack, Block("1234", kRichPan)));
  ASSERT_GE(frame.size(), 7u);
  EXPECT_EQ(Hex(frame.substr(2, 5)), "6000010003");  // TPDU with source and destination swapped
  Fields r = Unframe(frame);
  EXPECT_EQ(r[0], "0210");
  EXPECT_EQ(r[39], "00");
  EXPECT_EQ(r[11], "000123");
  EXPECT_EQ(r[3], "000000");
  EXPECT_EQ(r[4], "000000120000");
  EXPECT_EQ(r[41], "12345678");
  EXPECT_EQ(r[42], "000000123456789");
  EXPECT_EQ(r[13], "1212");
  EXPECT_EQ(r[12], "213045");
  EXPECT_EQ(r[37].size(), 12u);
  EXPECT_EQ(r[38].size(), 6u);
}

// Each scripted answer, and the answers the card table gives by itself; the
// log's bracket tells which of the two decided and why.
TEST_F(TestSwitch, AnswersAPurchaseAsTheScriptAndTheCardTableSay) {
  struct Case {
    const char* rule;  // null: the default (approve)
    const char* track;
    const char* pan;
    const char* pin;   // null: no PIN block
    const char* amount;
    const char* rc;
    const char* logged;  // the log entry's end
  } cases[] = {
      {nullptr, kRichTrack, kRichPan, "4321", "000000001000", "55", "rc=55 (wrong PIN)"},
      {nullptr, kRichTrack, kRichPan, nullptr, "000000001000", "55", "rc=55 (no PIN)"},
      {nullptr, kPoorTrack, kPoorPan, "4321", "000000002000", "51", "rc=51 (not enough balance)"},
      {nullptr, "6037990000000022=29121010000000000000", "6037990000000022", "1234", "000000001000", "14",
       "rc=14 (unknown card)"},
      {"purchase slow 1", kRichTrack, kRichPan, "4321", "000000001000", "55", "rc=55 (wrong PIN; slow 1)"},
      {"purchase decline51", kRichTrack, kRichPan, "1234", "000000001000", "51", "rc=51 (decline51)"},
      {"purchase decline55", kRichTrack, kRichPan, "1234", "000000001000", "55", "rc=55 (decline55)"},
      {"purchase doubtful", kRichTrack, kRichPan, "1234", "000000001000", "34", "rc=34 (doubtful)"},
      {"* down", kRichTrack, kRichPan, "1234", "000000001000", "91", "rc=91 (down)"},
      {"purchase rc 12", kRichTrack, kRichPan, "1234", "000000001000", "12", "rc=12 (rc 12)"},
      {"purchase approve", kPoorTrack, kPoorPan, "4321", "000000001500", "00", "rc=00 (approve)"},  // the whole balance
  };
  Start();
  int stan = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    ASSERT_EQ(sw_.Control("clear"), "ok\n");
    if (c.rule) {
      ASSERT_EQ(sw_.Control(std::string("rule ") + c.rule), "ok\n");
    }
    char s[8];
    std::snprintf(s, sizeof s, "%06d", stan++);
    Fields request = Purchase(s, c.amount, c.track, c.pin ? Block(c.pin, c.pan) : "");
    if (!c.pin) request.erase(52);
    Fields r = Unframe(Exchange(request));
    EXPECT_EQ(r[39], c.rc);
    EXPECT_EQ(r[11], s);
    EXPECT_EQ(r.count(38), std::string(c.rc) == "00" ? 1u : 0u);
    const std::string log = sw_.Control("log 1"), end = std::string(" -> 0210 ") + c.logged + "\nok\n";
    EXPECT_TRUE(log.size() > end.size() && log.compare(log.size() - end.size(), end.size(), end) == 0) << log;
  }
}

TEST_F(TestSwitch, NoReplyWrongStanSplitAndSlow) {
  Start({"--rule", "purchase noreply", "--rule", "balance wrongstan"});
  // No reply: the next message on the connection gets the first answer.
  Send(Purchase("000201", "000000001000", kRichTrack, Block("1234", kRichPan)));
  Fields r = Unframe(Exchange(Balance("000202", kRichTrack, Block("1234", kRichPan))));
  EXPECT_EQ(r[0], "0110");
  EXPECT_EQ(r[11], "000203");  // wrong STAN: one more than asked
  EXPECT_EQ(r[39], "00");

  // Split: the length and the start of the TPDU arrive alone, the rest later.
  ASSERT_EQ(sw_.Control("rule balance split 300"), "ok\n");
  Send(Balance("000204", kRichTrack, Block("1234", kRichPan)));
  char first[64];
  ssize_t n = recv(fd_, first, sizeof first, 0);
  EXPECT_EQ(n, 5);
  std::string frame(first, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t len = static_cast<uint8_t>(frame[0]) << 8 | static_cast<uint8_t>(frame[1]);
  ASSERT_TRUE(ReadN(fd_, &frame, len + 2 - frame.size()));
  EXPECT_EQ(Unframe(frame)[11], "000204");

  // Slow: the reply is whole and comes no sooner than the delay.
  ASSERT_EQ(sw_.Control("rule balance slow 300"), "ok\n");
  const auto t0 = std::chrono::steady_clock::now();
  r = Unframe(Exchange(Balance("000205", kRichTrack, Block("1234", kRichPan))));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_EQ(r[11], "000205");
  EXPECT_EQ(r[39], "00");
}

TEST_F(TestSwitch, ReversalGivesTheDebitBackAndAdviceIsAcknowledged) {
  Start();
  const std::string block = Block("4321", kPoorPan);
  EXPECT_EQ(Unframe(Exchange(Balance("000001", kPoorTrack, block)))[4], "000000001500");
  Fields r = Unframe(Exchange(Purchase("000002", "000000001000", kPoorTrack, block)));
  ASSERT_EQ(r[39], "00");
  EXPECT_EQ(Unframe(Exchange(Balance("000003", kPoorTrack, block)))[4], "000000000500");

  // The reversal carries the purchase's STAN and a zero PIN block.
  Fields rev = Purchase("000002", "000000001000", kPoorTrack, std::string(8, '\0'));
  rev[0] = "0400";
  r = Unframe(Exchange(rev));
  EXPECT_EQ(r[0], "0410");
  EXPECT_EQ(r[39], "00");
  EXPECT_EQ(r[11], "000002");
  EXPECT_EQ(r.count(38), 0u);
  EXPECT_EQ(Unframe(Exchange(Balance("000004", kPoorTrack, block)))[4], "000000001500");
  // A second reversal of the same purchase gives nothing back again.
  EXPECT_EQ(Unframe(Exchange(rev))[39], "00");
  EXPECT_EQ(Unframe(Exchange(Balance("000005", kPoorTrack, block)))[4], "000000001500");

  Fields advice = rev;
  advice[0] = "0220";
  advice[12] = "101010";
  advice[13] = "1212";
  advice[37] = "000000000001";
  advice[38] = "000001";
  r = Unframe(Exchange(advice));
  EXPECT_EQ(r[0], "0230");
  EXPECT_EQ(r[39], "00");

  ASSERT_EQ(sw_.Control("rule reversal rc 12"), "ok\n");
  EXPECT_EQ(Unframe(Exchange(rev))[39], "12");
}

// An approval whose field 4 names another amount, or none: booked as the
// request's, only the reply's field 4 differs.
TEST_F(TestSwitch, ReplyAmountRules) {
  Start();
  const std::string block = Block("4321", kPoorPan);
  const struct {
    const char* rule;
    bool hasAmount;
    const char* amount;
  } cases[] = {{"purchase amount 1", true, "000000000001"}, {"purchase noamount", false, ""}};
  int64_t balance = 1500;
  int stan = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_EQ(sw_.Control(std::string("rule ") + c.rule), "ok\n");
    Fields r = Unframe(Exchange(Purchase("0000" + std::to_string(stan++), "000000000100", kPoorTrack, block)));
    EXPECT_EQ(r[39], "00");
    EXPECT_EQ(r.count(4), c.hasAmount ? 1u : 0u);
    if (c.hasAmount) {
      EXPECT_EQ(r[4], c.amount);
    }
    balance -= 100;
    ASSERT_EQ(sw_.Control("rule purchase approve"), "ok\n");
    EXPECT_EQ(Unframe(Exchange(Balance("0000" + std::to_string(stan++), kPoorTrack, block)))[4],
              "00000000" + std::to_string(balance));
  }
  for (const char* bad : {"rule purchase amount", "rule purchase amount x", "rule purchase noamount 5"})
    EXPECT_EQ(sw_.Control(bad).rfind("error", 0), 0u) << bad;
}

// Started again on the same state file, as a second scripts/run does, the
// switch goes on where it was: reference numbers after the ones it gave,
// balances and reversible debits as they were, its log's last entries.
TEST_F(TestSwitch, StartedAgainOnItsStateGoesOnWhereItWas) {
  const std::vector<std::string> args = {"--state", dir_ + "/switch.state"};
  const std::string block = Block("4321", kPoorPan);
  std::vector<std::string> references;
  Start(args);
  Fields r = Unframe(Exchange(Purchase("000001", "000000001000", kPoorTrack, block)));
  ASSERT_EQ(r[39], "00");
  references.push_back(r[37]);
  references.push_back(Unframe(Exchange(Purchase("000002", "000000000100", kPoorTrack, Block("1111", kPoorPan))))[37]);
  close(fd_);
  fd_ = -1;
  sw_.Stop();

  testsupport::SwitchProcess again{POSVANE_SWITCH, POSVANE_SOURCE_DIR "/tools/switch/cards.txt"};
  again.set_dir(dir_);
  ASSERT_TRUE(again.Start(args));
  fd_ = Connect(again.port());
  EXPECT_EQ(again.Control("balance poor"), "500\nok\n");
  r = Unframe(Exchange(Purchase("000003", "000000000100", kPoorTrack, block)));
  EXPECT_EQ(r[39], "00");
  ASSERT_EQ(r[37].size(), 12u);
  for (const std::string& used : references) EXPECT_GT(r[37], used);
  const std::string log = again.Control("log");
  EXPECT_NE(log.find("stan=000001"), std::string::npos) << log;
  EXPECT_NE(log.find("stan=000003"), std::string::npos) << log;
  // The first run's purchase reversed gives its debit back.
  Fields rev = Purchase("000001", "000000001000", kPoorTrack, std::string(8, '\0'));
  rev[0] = "0400";
  EXPECT_EQ(Unframe(Exchange(rev))[39], "00");
  EXPECT_EQ(again.Control("balance poor"), "1400\nok\n");
  close(fd_);
  fd_ = -1;
  again.Stop();

  // A state file that does not read stops the start: reference numbers
  // from 1 again would repeat the ones given.
  std::ofstream(dir_ + "/switch.state") << "sequence 12x\n";
  testsupport::SwitchProcess broken{POSVANE_SWITCH, POSVANE_SOURCE_DIR "/tools/switch/cards.txt"};
  broken.set_dir(dir_);
  EXPECT_FALSE(broken.Start(args));
}

// The PIN block as the simulated PIN pad makes it, with the key it was given
// from the settings file: the one setting both sides read.
TEST_F(TestSwitch, AcceptsThePinBlockOfTheSimulatedPinPad) {
  SettingsSetPath((dir_ + "/settings.ini").c_str());
  uint8_t key[16], kcv[9] = {0};
  ASSERT_EQ(SettingsGetHex("ped:psp_pin_key", key, sizeof key), 16);
  SettingsSetPath(nullptr);
  simctl::ped::reset();
  ASSERT_EQ(dmgPed_Inject3DesPlainKey(2, 1, key, kcv), 0);
  uint8_t block[8];
  simctl::ped::script_pin("1234");
  ASSERT_EQ(OsPedGetPinBlock(3, reinterpret_cast<const uint8_t*>(kRichPan), "4", 0, 20000, block), 0);
  simctl::ped::reset();
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(block), 8)), Hex(Block("1234", kRichPan)));
  Start();
  EXPECT_EQ(Unframe(Exchange(Purchase("000010", "000000001000", kRichTrack,
                                      std::string(reinterpret_cast<char*>(block), 8))))[39],
            "00");
}

TEST_F(TestSwitch, PrivateFieldsOfChargeChangeTerminalAndBillInquiry) {
  Start();
  Fields charge = Purchase("000020", "000000020000", kRichTrack, Block("1234", kRichPan));
  charge[3] = "150001";
  Fields r = Unframe(Exchange(charge));
  ASSERT_EQ(r[39], "00");
  // Byte 0, two BCD counts, the serial in BCD, then the voucher enciphered
  // with the data key; the openssl command deciphers it.
  const std::string f60 = r[60];
  ASSERT_EQ(f60.size(), 3u + 6u + 8u);
  EXPECT_EQ(Hex(f60.substr(1, 2)), "1216");
  const std::string k = std::string(kDataKey) + kDataKey + kDataKey;
  const std::string plain = testsupport::Hex(testsupport::OpensslEnc(dir_, "des-ede3-ecb", k, f60.substr(9), true));
  EXPECT_EQ(plain.size(), 16u);
  EXPECT_EQ(plain.find_first_not_of("0123456789"), std::string::npos) << plain;

  Fields change = {{0, "0300"}, {3, "999997"}, {11, "000021"}, {22, "021"}, {24, "800"}, {25, "00"},
                   {35, WireTrack("6219861234567890D12345678901234567890")}, {41, "00000000"},
                   {42, "000000000000000"}, {52, std::string(8, '\0')}, {60, std::string(36, 'x')}};
  r = Unframe(Exchange(change));
  EXPECT_EQ(r[0], "0310");
  ASSERT_EQ(r[39], "00");
  std::vector<std::string> tokens{""};
  for (char c : r[61]) {
    if (c == '\\') {
      tokens.emplace_back();
    } else {
      tokens.back() += c;
    }
  }
  ASSERT_EQ(tokens.size(), 34u);
  for (const std::string& t : tokens) EXPECT_FALSE(t.empty());
  EXPECT_EQ(tokens[13 - 1], "127.0.0.1");
  EXPECT_EQ(tokens[14 - 1], std::to_string(sw_.port()));
  EXPECT_EQ(tokens[20 - 1], "0000");
  // The shop name as a provider sends it: Iran System codes in visual order.
  // Converted as the terminal converts it and put in logical order, iconv
  // reads the Persian name; its digit is there only when it was sent in the
  // code page's own digits (the conversion drops ASCII digits).
  char shop[kIranSystemMaxCodes * 2 + 1] = {};
  ConvertIranSystem(tokens[8 - 1].c_str(), shop);
  std::string logical(shop);
  std::reverse(logical.begin(), logical.end());
  EXPECT_EQ(testsupport::Iconv("CP1256", "UTF-8", logical), "فروشگاه آزمون 2");

  Fields inquiry = {{0, "0100"}, {3, "190000"}, {11, "000022"}, {22, "021"}, {24, "005"}, {25, "00"},
                    {35, WireTrack(kRichTrack)}, {41, "12345678"}, {42, "000000123456789"},
                    {63, "BILL-BLOCK"}};
  r = Unframe(Exchange(inquiry));
  EXPECT_EQ(r[0], "0110");
  EXPECT_EQ(r[39], "00");
  EXPECT_EQ(r[63], "BILL-BLOCK");
  EXPECT_EQ(r[37].size(), 12u);
  EXPECT_EQ(r.count(4), 0u);  // no payment id, no amount

  // The bill text names the bill id and the payment id; the payment id's
  // digits before its last five are the amount in thousands of rials.
  inquiry[11] = "000023";
  inquiry[63] = std::string("\x00\x60" "99" "\x00\x45", 6) + "KH010000000000000004IC01139174320100152" "0812050131";
  r = Unframe(Exchange(inquiry));
  EXPECT_EQ(r[39], "00");
  EXPECT_EQ(r[4], "000000120000");
  inquiry[11] = "000024";
  inquiry[63] = "KH010000000000000004IC01" "13" "9174320100152" "05" "04505";
  r = Unframe(Exchange(inquiry));
  EXPECT_EQ(r.count(4), 0u);  // a payment id of five digits or fewer asks for nothing
}

// The management requests are told apart by their processing code, so a
// script can decline one and leave the others approved.
TEST_F(TestSwitch, ManagementRequestsByKind) {
  Start({"--rule", "resetpassword rc 12"});
  const struct {
    const char* processingCode;
    const char* kind;
    const char* rc;
  } cases[] = {{"250000", "logon", "00"},         {"930000", "merchantinfo", "00"},
               {"940000", "resetpassword", "12"}, {"920000", "terminalinit", "00"},
               {"950000", "terminalinfo", "00"}};
  int stan = 40;
  for (const auto& c : cases) {
    char s[8];
    std::snprintf(s, sizeof s, "%06d", ++stan);
    const Fields r = Unframe(Exchange({{0, "0800"}, {3, c.processingCode}, {11, s}, {22, "021"}, {24, "003"},
                                       {25, "00"}, {41, "12345678"}, {42, "000000123456789"}}));
    EXPECT_EQ(r.at(0), "0810") << c.kind;
    EXPECT_EQ(r.at(11), s) << c.kind;
    EXPECT_EQ(r.at(39), c.rc) << c.kind;
    EXPECT_NE(Log().find(std::string("0800 ") + c.kind + " stan=" + s), std::string::npos) << c.kind;
  }
}

TEST_F(TestSwitch, ControlChangesTheScriptAndReadsTheMaskedLog) {
  const std::string script = dir_ + "/script.txt";
  std::ofstream(script) << "# test script\npurchase doubtful\nreversal rc 12\n";
  Start({"--script", script});
  EXPECT_EQ(sw_.Control("rules"), "* approve\npurchase doubtful\nreversal rc 12\nok\n");
  EXPECT_EQ(Unframe(Exchange(Purchase("000030", "000000001000", kRichTrack, Block("1234", kRichPan))))[39], "34");

  // A bad rule or script changes nothing.
  EXPECT_EQ(sw_.Control("rule purchase maybe").rfind("error", 0), 0u);
  EXPECT_EQ(sw_.Control("rule nosuch approve").rfind("error", 0), 0u);
  EXPECT_EQ(sw_.Control("frobnicate").rfind("error", 0), 0u);
  std::ofstream(script) << "purchase approve\nbalance slow fast\n";
  EXPECT_EQ(sw_.Control("reload").rfind("error line 2", 0), 0u);
  EXPECT_EQ(sw_.Control("rules"), "* approve\npurchase doubtful\nreversal rc 12\nok\n");

  std::ofstream(script) << "purchase decline51\n";
  EXPECT_EQ(sw_.Control("reload"), "ok\n");
  EXPECT_EQ(Unframe(Exchange(Purchase("000031", "000000001000", kRichTrack, Block("1234", kRichPan))))[39], "51");
  EXPECT_EQ(sw_.Control("rule * approve"), "ok\n");
  EXPECT_EQ(Unframe(Exchange(Purchase("000032", "000000001000", kRichTrack, Block("1234", kRichPan))))[39], "00");

  // One line per message, the card number masked, no track or PIN data.
  const std::string tail = sw_.Control("log 2");
  EXPECT_NE(tail.find("0200 purchase stan=000031 tid=12345678 card=6037********7893 amount=1000 -> 0210 rc=51"),
            std::string::npos)
      << tail;
  EXPECT_NE(tail.find("stan=000032"), std::string::npos);
  EXPECT_EQ(tail.find("stan=000030"), std::string::npos);
  const std::string log = Log();
  int lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(log.find(kRichPan), std::string::npos);
  EXPECT_EQ(log.find("29121011234567890123"), std::string::npos);
}

// A web page can post text to any local port; its request line is no
// command, so the connection ends before the body's lines are read.
TEST_F(TestSwitch, ControlRunsNoLineOfAnotherProtocol) {
  Start();
  const int fd = testsupport::ConnectLoopback(sw_.control_port());
  ASSERT_GE(fd, 0);
  const std::string post =
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\nrule * noreply\n";
  ASSERT_EQ(send(fd, post.data(), post.size(), MSG_NOSIGNAL), static_cast<ssize_t>(post.size()));
  std::string answer;
  char buf[256];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
  close(fd);
  EXPECT_EQ(answer.rfind("error unknown command", 0), 0u) << answer;
  EXPECT_EQ(answer.find('\n'), answer.size() - 1) << answer;  // one answer, then closed
  EXPECT_EQ(sw_.Control("rules"), "* approve\nok\n");
}

// Both close the connection without a reply: hangup after booking the
// purchase (the card is debited), drop before deciding anything.
TEST_F(TestSwitch, HangupBooksThePurchaseAndDropDoesNot) {
  Start({"--rule", "purchase hangup"});
  const std::string block = Block("4321", kPoorPan);
  Send(Purchase("000011", "000000001000", kPoorTrack, block));
  char c;
  EXPECT_EQ(recv(fd_, &c, 1, 0), 0);
  EXPECT_EQ(sw_.Control("balance poor"), "500\nok\n");

  ASSERT_EQ(sw_.Control("rule purchase drop"), "ok\n");
  close(fd_);
  fd_ = Connect(sw_.port());
  Send(Purchase("000012", "000000000100", kPoorTrack, block));
  EXPECT_EQ(recv(fd_, &c, 1, 0), 0);
  EXPECT_EQ(sw_.Control("balance poor"), "500\nok\n");
  const std::string log = Log();
  EXPECT_NE(log.find("stan=000011"), std::string::npos) << log;
  EXPECT_NE(log.find("lost, hung up"), std::string::npos) << log;
  EXPECT_NE(log.find("stan=000012 tid="), std::string::npos) << log;
  EXPECT_NE(log.find("amount=100 -> dropped, hung up (drop)"), std::string::npos) << log;
}

TEST_F(TestSwitch, HangsUpOnAnUnreadableMessage) {
  Start();
  // Message type and a bitmap cut off after two of its eight bytes.
  const std::string junk = std::string("\x00\x09\x60\x00\x03\x00\x01\x02\x00\xFF\xFF", 11);
  ASSERT_EQ(send(fd_, junk.data(), junk.size(), MSG_NOSIGNAL), static_cast<ssize_t>(junk.size()));
  char c;
  EXPECT_EQ(recv(fd_, &c, 1, 0), 0);  // closed, nothing sent
  EXPECT_NE(Log().find("unreadable message of 4 bytes"), std::string::npos);
}

// tshark decodes what the switch sends (without the TPDU, which it does not know).
TEST_F(TestSwitch, TsharkReadsTheReply) {
  if (testsupport::shell("command -v tshark && command -v text2pcap").empty())
    GTEST_SKIP() << "tshark or text2pcap not installed";
  Start({"--clock", "0102030405"});
  const std::string frame = Exchange(Purchase("000777", "000000120000", kRichTrack, Block("1234", kRichPan)));
  ASSERT_GT(frame.size(), 7u);
  const std::string msg = frame.substr(7);
  std::string hex = "0000";
  const std::string wire = std::string{char(msg.size() >> 8), char(msg.size() & 0xFF)} + msg;
  for (unsigned char c : wire) {
    char b[4];
    std::snprintf(b, sizeof b, " %02x", c);
    hex += b;
  }
  std::ofstream(dir_ + "/reply.txt") << hex << "\n";
  testsupport::shell("text2pcap -q -T 40000,40583 " + dir_ + "/reply.txt " + dir_ + "/reply.pcap 2>&1");
  const std::string out = testsupport::shell(
      "tshark -r " + dir_ + "/reply.pcap -o 'iso8583.charset:Digits represented in nibbles'"
      " -o 'iso8583.binencode:Bin data not encoded' -o 'iso8583.len_endian:Big endian'"
      " -d tcp.port==40583,iso8583 -T fields -E separator=, -e iso8583.mti -e iso8583.bit11"
      " -e iso8583.bit39 -e iso8583.bit4 -e iso8583.bit13 -e iso8583.bit41 2>/dev/null");
  EXPECT_EQ(out, "0210,000777,00,000000120000,0102,12345678\n");
}

// A client of the switch's terminal port over TLS, the OpenSSL library's:
// it trusts `ca` only and wants the certificate made for 127.0.0.1.
class TlsClient {
 public:
  // `version`: the one protocol version offered (0: any the library has);
  // `ciphers`: the TLS 1.2-and-below suites offered ("" the default ones).
  TlsClient(int port, const std::string& ca, int version, const std::string& ciphers) {
    fd_ = testsupport::ConnectLoopback(port);
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (fd_ < 0 || !ctx_) return;
    SSL_CTX_set_security_level(ctx_, 0);
    if (version) {
      SSL_CTX_set_min_proto_version(ctx_, version);
      SSL_CTX_set_max_proto_version(ctx_, version);
    }
    if (!ciphers.empty()) SSL_CTX_set_cipher_list(ctx_, ciphers.c_str());
    SSL_CTX_load_verify_locations(ctx_, ca.c_str(), nullptr);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx_);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    SSL_set_fd(ssl_, fd_);
    connected_ = SSL_connect(ssl_) == 1;
  }
  ~TlsClient() {
    if (ssl_) SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return connected_; }
  std::string version() const { return connected_ ? SSL_get_version(ssl_) : ""; }
  std::string cipher() const { return connected_ ? SSL_get_cipher_name(ssl_) : ""; }
  // One frame out, its reply read whole by its length.
  std::string Exchange(const std::string& frame) {
    size_t put = 0;
    if (SSL_write_ex(ssl_, frame.data(), frame.size(), &put) != 1 || put != frame.size()) return "";
    std::string out;
    auto read = [&](size_t n) {
      for (size_t got = 0; n > 0; n -= got) {
        char buf[1024];
        if (SSL_read_ex(ssl_, buf, n < sizeof buf ? n : sizeof buf, &got) != 1) return false;
        out.append(buf, got);
      }
      return true;
    };
    if (!read(2)) return "";
    return read(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1])) ? out : "";
  }

 private:
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool connected_ = false;
};

class TlsSwitch : public TestSwitch {
 protected:
  // A CA and the switch's certificate signed by it, RSA as a TLS 1.0
  // client with RSA key exchange needs, made by the openssl command.
  void MakeCertificates() {
    const std::string d = dir_ + "/";
    std::ofstream(d + "srv.ext") << "subjectAltName=IP:127.0.0.1\n";
    const std::string out = testsupport::shell(
        "cd " + dir_ + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2"
        " -subj /CN=test-ca 2>&1 && openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr"
        " -subj /CN=switch 2>&1 && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -set_serial 7"
        " -out srv.pem -days 2 -extfile srv.ext 2>&1 && echo made");
    ASSERT_NE(out.find("made"), std::string::npos) << out;
  }
  std::vector<std::string> TlsArgs() { return {"--tls-cert", dir_ + "/srv.pem", "--tls-key", dir_ + "/srv.key"}; }
  std::string Request(const std::string& stan) {
    return Frame(Purchase(stan, "000000001000", kRichTrack, Block("1234", kRichPan)));
  }
};

// The terminal's one port takes both: plain frames, and TLS from 1.0 with
// RSA key exchange (the suite the terminal's own TLS library offers) up to
// 1.3; each TLS request's log entry names the version.
TEST_F(TlsSwitch, AnswersPlainAndTlsOnTheSamePort) {
  MakeCertificates();
  Start(TlsArgs());
  Fields r = Unframe(Exchange(Purchase("000001", "000000001000", kRichTrack, Block("1234", kRichPan))));
  EXPECT_EQ(r[39], "00");
  EXPECT_EQ(sw_.Control("log 1").find(" over "), std::string::npos);

  const struct {
    int version;
    const char* ciphers;
    const char* logged;
    const char* cipher;  // the suite agreed, when the case fixes one
  } cases[] = {
      {TLS1_VERSION, "AES128-SHA", "TLSv1", "AES128-SHA"},
      {TLS1_VERSION, "AES256-SHA", "TLSv1", "AES256-SHA"},
      {TLS1_2_VERSION, "", "TLSv1.2", nullptr},
      {0, "", "TLSv1.3", nullptr},
  };
  int stan = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.logged) + " " + c.ciphers);
    TlsClient tls(sw_.port(), dir_ + "/ca.pem", c.version, c.ciphers);
    ASSERT_TRUE(tls.connected()) << sw_.Control("log 1");
    EXPECT_EQ(tls.version(), c.logged);
    if (c.cipher) {
      EXPECT_EQ(tls.cipher(), c.cipher);
    }
    char s[8];
    std::snprintf(s, sizeof s, "%06d", stan++);
    r = Unframe(tls.Exchange(Request(s)));
    EXPECT_EQ(r[39], "00");
    EXPECT_EQ(r[11], s);
    const std::string log = sw_.Control("log 1"), end = std::string("rc=00 (approve) over ") + c.logged + "\nok\n";
    EXPECT_NE(log.find(std::string("stan=") + s), std::string::npos) << log;
    EXPECT_TRUE(log.size() > end.size() && log.compare(log.size() - end.size(), end.size(), end) == 0) << log;
  }
  // Plain again on the connection opened first.
  r = Unframe(Exchange(Purchase("000099", "000000001000", kRichTrack, Block("1234", kRichPan))));
  EXPECT_EQ(r[39], "00");
}

// A TLS connection the switch cannot serve is hung up with the reason
// logged and nothing booked: no certificate given, or a client that does
// not trust the one given.
TEST_F(TlsSwitch, HangsUpTlsItCannotServe) {
  MakeCertificates();
  Start();
  {
    TlsClient tls(sw_.port(), dir_ + "/ca.pem", 0, "");
    EXPECT_FALSE(tls.connected());
  }
  std::string log = sw_.Control("log");
  EXPECT_NE(log.find("TLS asked for, but the switch has no certificate (--tls-cert, --tls-key): hung up\nok\n"),
            std::string::npos) << log;

  close(fd_);
  sw_.Stop();
  Start(TlsArgs());
  {
    TlsClient tls(sw_.port(), dir_ + "/srv.key", 0, "");  // trusts no CA at all
    EXPECT_FALSE(tls.connected());
  }
  // The switch notes the refusal once the client's alert has come.
  for (int i = 0; i < 100 && (log = sw_.Control("log")).find("TLS handshake failed") == std::string::npos; ++i)
    usleep(50 * 1000);
  EXPECT_NE(log.find("TLS handshake failed: "), std::string::npos) << log;
  EXPECT_EQ(log.find(" purchase "), std::string::npos) << log;
}

TEST(SwitchCards, TheCardFileAndBadLines) {
  std::vector<testswitch::Card> cards;
  std::string err;
  ASSERT_TRUE(testswitch::LoadCards(POSVANE_SOURCE_DIR "/tools/switch/cards.txt", &cards, &err)) << err;
  ASSERT_GE(cards.size(), 3u);
  for (const auto& c : cards) EXPECT_EQ(c.track2.substr(0, c.pan.size() + 1), c.pan + "=");

  const char* bad[] = {
      "x 6037991234567893 1234 100\n",                                       // no track
      "x 6037991234567893 12a4 100 6037991234567893=2912\n",                 // PIN not digits
      "x 6037991234567893 1234 -5 6037991234567893=2912\n",                  // balance
      "x 6037991234567893 1234 100 6037990000000014=2912\n",                 // track of another card
      "x 6037991234567893 1234 100 6037991234567893=2912 extra\n",           // a word too many
      "x 6037991234567893 1234 100 6037991234567893=291210112345678901234\n",  // track above 37
  };
  const std::string tmpl = testsupport::make_temp_dir("switch-cards");
  ASSERT_FALSE(tmpl.empty());
  const std::string path = tmpl + "/cards.txt";
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    std::ofstream(path) << "# comment\n" << line;
    EXPECT_FALSE(testswitch::LoadCards(path, &cards, &err));
    EXPECT_NE(err.find(":2:"), std::string::npos) << err;
  }
  // A card list holds card numbers and tracks in the clear: no copy of it
  // stays in a kept test folder.
  std::remove(path.c_str());
  testsupport::remove_temp_dir(tmpl);
}

}  // namespace
