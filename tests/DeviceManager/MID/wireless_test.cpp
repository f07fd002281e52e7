// GPRS module: platform results, the module lock, and the AT parsers fed the
// module's replies byte for byte (directly and over the "/dev/mux1" channel).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <string>

#include "mid_fixture.h"
#include "osal.h"
#include "wireless.h"

namespace {

// Resetting the simulated module first, and stopping any scripted AT module afterwards, keeps one
// test's module state and replies away from the next test.
class WirelessTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    simctl::wl::reset();
  }
  void TearDown() override {
    simctl::wl::stop_at_module();
    MidTest::TearDown();
  }
};

TEST_F(WirelessTest, ModuleKindFromRadioProperty) {
  const struct {
    const char* radio;
    int kind;
  } cases[] = {{"MU509S", 3}, {"G610 MU509", 1}, {"", 4}, {"MG323-B", 2}, {"MG323", 4}, {"XG610", 1}};
  for (const auto& c : cases) EXPECT_EQ(mid::wl_module_kind(c.radio), c.kind) << c.radio;
  ASSERT_EQ(OsRegSetValue("ro.fac.radio", "MU509S"), 0);
  char model[64];
  // The kind comes from the ro.fac.radio property, and the property's text is copied into model.
  EXPECT_EQ(get_wireless_module_type(model), 3);
  EXPECT_STREQ(model, "MU509S");
}

TEST_F(WirelessTest, ResultTable) {
  // Each row is {platform code, WlRet result}. 0 and 1 pass through, known failures map into
  // -201..-231, and an unlisted code such as -3308 comes back unchanged.
  const int rows[][2] = {{0, 0},         {1, 1},         {-1011, -201}, {-3506, -202}, {-3505, -203},
                         {-1006, -204},  {-3504, -205},  {-3507, -206}, {-1003, -207}, {-3309, -208},
                         {-3509, -209},  {-3514, -210},  {-3510, -211}, {-3307, -214}, {-3302, -216},
                         {-3516, -231},  {-3308, -3308}};
  for (const auto& r : rows) EXPECT_EQ(WlRet("OsWlCheck", r[0]), r[1]) << r[0];
  // The unlisted code is also logged with the name of the calling function.
  EXPECT_NE(logs().find("FunName OsWlCheck,iRet:-3308"), std::string::npos);
}

TEST_F(WirelessTest, StartSignalAndLogin) {
  simctl::wl::set_sim_pin("1379");
  // A refused PIN gives -209, the same value the table gives for -3509.
  EXPECT_EQ(WlInit("0000"), -209);  // PIN refused
  EXPECT_EQ(WlInit("1379"), 0);
  EXPECT_EQ(OsNetGetRoute(), 3);  // the wireless PPP link carries the default route
  uint8_t level = 9;
  // A null output pointer gives -207, the value the table gives for -1003.
  EXPECT_EQ(WlGetSignal(nullptr), -207);
  simctl::wl::set_signal(3);
  EXPECT_EQ(WlGetSignal(&level), 0);
  EXPECT_EQ(level, 3);
  // The fault hits only the next OsWlGetSignal. The failure maps to -207, and level is zeroed
  // rather than left at 3.
  sim::fault::set("OsWlGetSignal", -1003, 1);
  EXPECT_EQ(WlGetSignal(&level), -207);
  EXPECT_EQ(level, 0);

  // Each pair is {keep-alive seconds, milliseconds sent}. Values are clamped to 10 s..1 h: 5 and 0
  // become 10000, 7200 becomes 3600000, and 60 becomes 60000.
  const int keep[][2] = {{5, 10000}, {7200, 3600000}, {0, 10000}, {3600, 3600000}, {60, 60000}};
  for (const auto& k : keep) {
    ASSERT_EQ(WlPppLogin("apn.example", "", "", 1, 60000, k[0]), 0);
    EXPECT_EQ(simctl::wl::last_login().keepalive_ms, k[1]) << k[0];
  }
  EXPECT_EQ(simctl::wl::last_login().apn, "apn.example");
  EXPECT_EQ(WlPppCheck(), 0);
  EXPECT_EQ(WlPppLogout(), 0);
  // Once logged out, the check reports -203, the mapped value of -3505.
  EXPECT_EQ(WlPppCheck(), -203);
  sim::fault::set("OsWlLogin", -3506, 1);
  EXPECT_EQ(WlPppLogin("apn.example", "user", "pw-secret", 1, 60000, 30), -202);
  // The PIN and the password were passed in above, but neither may appear anywhere in the log.
  std::string log = logs();
  EXPECT_EQ(log.find("1379"), std::string::npos);
  EXPECT_EQ(log.find("pw-secret"), std::string::npos);
  EXPECT_EQ(WlPppLoginEx("a", "b", "c", 1), 0);
  // Closes with nothing held must not hang or crash; their results are not checked.
  WlClosePort();
  WlClosePort();
}

// Runs `fn` on a detached thread; false when it has not finished within the
// guard time (a deadlocked thread is left behind and ends with the process).
template <typename Fn>
bool finishes(Fn fn, std::chrono::milliseconds guard, int* result) {
  // The promise is shared with the detached thread, so it outlives this call when the wait times
  // out and the thread finishes later.
  auto done = std::make_shared<std::promise<int>>();
  std::future<int> f = done->get_future();
  // Detaching rather than joining lets a deadlocked fn leave this function anyway.
  std::thread([fn, done] { done->set_value(fn()); }).detach();
  // On timeout *result is left untouched.
  if (f.wait_for(guard) != std::future_status::ready) return false;
  *result = f.get();
  return true;
}

TEST_F(WirelessTest, GprsStartRetakesLockWithoutDeadlock) {
  // The device API's GPRS start on one thread: the module is started (lock
  // taken and kept), the lock released and taken again, and the module
  // started once more while the thread holds it.
  int r = -1;
  ASSERT_TRUE(finishes(
      [] {
        // Results are ORed together, so r is 0 only if every call returned 0.
        int rc = WlInit("");
        OsWlUnLock();
        rc |= OsWlLock();
        rc |= WlInit("");
        rc |= WlOpenPort();
        for (int i = 0; i < 3; ++i) WlClosePort();
        return rc;
      },
      std::chrono::seconds(10), &r))
      << "GPRS start deadlocked";
  EXPECT_EQ(r, 0);

  // While this thread holds it (taken twice), another thread's timed try
  // fails until the last release, and then succeeds at once.
  auto other_thread_takes = [](int ms) {
    bool got = false;
    // The thread is joined before returning, so capturing got by reference stays valid.
    std::thread([&got, ms] {
      // The 20 ms tries show the lock is held. The 10 s try only bounds the wait, since the lock
      // should be free at once.
      got = simctl::wl::try_lock_for(ms);
      if (got) OsWlUnLock();
    }).join();
    return got;
  };
  // Two inits take the lock twice, and each WlClosePort releases one level.
  ASSERT_EQ(WlInit(""), 0);
  ASSERT_EQ(WlInit(""), 0);
  EXPECT_FALSE(other_thread_takes(20));
  WlClosePort();
  EXPECT_FALSE(other_thread_takes(20));
  WlClosePort();
  EXPECT_TRUE(other_thread_takes(10'000));
  // This thread no longer holds the lock, so a further release is refused.
  EXPECT_EQ(OsWlUnLock(), OS_ERR_PERMISSION);  // nothing left to release
}

TEST_F(WirelessTest, SimpleReplies) {
  uint8_t csq = 0;
  EXPECT_EQ(mid::wl_parse_csq("\r\n+CSQ: 23,99\r\n\r\nOK\r\n", &csq), 0);
  EXPECT_EQ(csq, 23);
  // Without the closing OK the reply counts as incomplete and is refused.
  EXPECT_EQ(mid::wl_parse_csq("\r\n+CSQ: 23,99\r\n", &csq), -1);
  int32_t reg = 7;
  EXPECT_EQ(mid::wl_parse_cgreg("\r\n+CGREG: 0,5\r\n\r\nOK\r\n", &reg), 0);
  EXPECT_EQ(reg, 5);
  EXPECT_EQ(mid::wl_parse_cgreg("\r\n+CGREG: 0\r\n\r\nOK\r\n", &reg), -1);

  char imsi[21];
  // The 'x' fill makes a buffer the parser left alone easy to detect.
  std::memset(imsi, 'x', sizeof imsi);
  EXPECT_EQ(get_cimi_info_from_str("\r\n001010123456789\r\n\r\nOK\r\n", imsi), 0);
  EXPECT_STREQ(imsi, "001010123456789");
  std::memset(imsi, 'x', sizeof imsi);
  EXPECT_EQ(get_cimi_info_from_str("\r\n001010123456789\r\n", imsi), -1);
  EXPECT_EQ(imsi[0], 'x');  // nothing written
  // The closing OK needs no CRLF of its own, and the 30 digits are cut to 20.
  EXPECT_EQ(get_cimi_info_from_str("123456789012345678901234567890\r\nOK", imsi), 0);
  EXPECT_STREQ(imsi, "12345678901234567890");  // at most 20

  char iccid[26];
  EXPECT_EQ(get_useful_info_from_str("\r\n+CCID: 8900010000123456789F\r\n\r\nOK\r\n", "+CCID: ", iccid, 25, 26), 0);
  EXPECT_STREQ(iccid, "8900010000123456789F");
  EXPECT_EQ(get_useful_info_from_str("\r\n+CCID: 8900010000123456789F", "+CCID: ", iccid, 25, 26), -1);
  // 26 characters after the prefix are refused.
  EXPECT_EQ(get_useful_info_from_str("+CCID: 12345678901234567890123456\r\n", "+CCID: ", iccid, 25, 26), -1);

  char name[33] = {0};
  EXPECT_EQ(mid::wl_parse_cops("\r\n+COPS: 0,0,\"OPERATOR-A\"\r\n\r\nOK\r\n", name), 0);
  // The name is everything after the second comma, quotes included.
  EXPECT_STREQ(name, "\"OPERATOR-A\"");
  EXPECT_EQ(mid::wl_parse_cops("\r\n+COPS: 0\r\n\r\nOK\r\n", name), -1);
  // A name over 32 characters does not fit the 33-byte buffer and is refused.
  EXPECT_EQ(mid::wl_parse_cops("\r\n+COPS: 0,0,\"A name far longer than thirty-two chars\"\r\nOK\r\n", name), -1);
}

TEST_F(WirelessTest, ModuleInformationReplies) {
  WlModuleInfo info{};
  EXPECT_EQ(mid::wl_parse_ati("\r\nManufacture: MAKERCO\r\nModel: MU509\r\nRevision: 1.2.3.4\r\n"
                              "IMEI: 356789012345678\r\n+GCAP: +CGSM\r\n\r\nOK\r\n",
                              &info),
            0);
  EXPECT_STREQ(info.manufacturer, "MAKERCO");
  EXPECT_STREQ(info.model, "MU509");
  EXPECT_STREQ(info.revision, "1.2.3.4");
  WlModuleInfo bad{};
  // "OK" glued to the model line, with no line end, is not taken as the end of the reply.
  EXPECT_EQ(mid::wl_parse_ati("\r\nManufacture: MAKERCO\r\nModel: MU509OK", &bad), -1);
  std::string longrev = "\r\nRevision: " + std::string(65, 'R') + "\r\nOK\r\n";
  // A 65-character revision is refused.
  EXPECT_EQ(mid::wl_parse_ati(longrev.c_str(), &bad), -1);
}

TEST_F(WirelessTest, CellReplies) {
  // G610: seven cells, labels in order.
  std::string mcell = "\r\n";
  for (int i = 0; i < 7; ++i)
    mcell += "MCC: 001, MNC: 01, LAC: 1234" + std::to_string(i) + ", ID: 5678" + std::to_string(i) +
             ", BSIC: 3" + std::to_string(i) + ", ARFCN: 6" + std::to_string(i) + ", RxLev: -7" + std::to_string(i) +
             "\r\n";
  mcell += "\r\nOK\r\n";
  WlModuleInfo info{};
  ASSERT_EQ(mid::wl_parse_mcell(mcell.c_str(), &info), 0);
  EXPECT_STREQ(info.cell[0].mcc, "001");
  EXPECT_STREQ(info.cell[0].mnc, "01");
  EXPECT_STREQ(info.cell[0].lac, "12340");
  EXPECT_STREQ(info.cell[6].cell_id, "56786");
  EXPECT_STREQ(info.cell[6].rxlev, "-76");
  // Cutting at the last "MCC:" drops the seventh line.
  std::string six = mcell.substr(0, mcell.rfind("MCC:")) + "\r\nOK\r\n";
  EXPECT_EQ(mid::wl_parse_mcell(six.c_str(), &info), -1);  // a cell missing

  // MG323-B: 13 serving values, then six neighbours of seven.
  std::string smond = "\r\n^SMOND: 001,01,1A2B,3C4D,25,512,40,8,9,10,11,12,13,";
  // Neighbour c fills cell[c]: c=3 gives cell_id "4D53" in cell[3].
  for (int c = 1; c < 7; ++c) smond += "001,35,2B3C,4D5" + std::to_string(c) + ",1" + std::to_string(c) + ",60,-80,";
  smond += "\r\n\r\nOK\r\n";
  WlModuleInfo m{};
  ASSERT_EQ(mid::wl_parse_smond(smond.c_str(), &m), 0);
  EXPECT_STREQ(m.cell[0].lac, "1A2B");
  EXPECT_STREQ(m.cell[0].rxlev, "40");
  EXPECT_STREQ(m.cell[3].cell_id, "4D53");
  EXPECT_STREQ(m.cell[6].mnc, "35");
  EXPECT_EQ(mid::wl_parse_smond("\r\n^SMOND: 001,01,1A2B\r\nOK\r\n", &m), -1);
  EXPECT_EQ(mid::wl_parse_smond("\r\n^SMOND: 12345678901,11,\r\nOK\r\n", &m), -1);  // 11 characters

  // MU509: 13 values, the last up to the line end, or up to OK without one.
  WlModuleInfo u{};
  ASSERT_EQ(mid::wl_parse_cced("\r\n+CCED: 001,01,2710,5A0F,21,97,33,0,0,0,0,0,1\r\n\r\nOK\r\n", &u), 0);
  EXPECT_STREQ(u.cell[0].mcc, "001");
  EXPECT_STREQ(u.cell[0].cell_id, "5A0F");
  EXPECT_STREQ(u.cell[0].rxlev, "33");
  // Only cell[0] is filled from a +CCED reply.
  EXPECT_EQ(u.cell[1].mcc[0], '\0');  // neighbours untouched
  WlModuleInfo u2{};
  // The last value "1" stops where "OK" begins.
  ASSERT_EQ(mid::wl_parse_cced("+CCED: 001,01,2710,5A0F,21,97,33,0,0,0,0,0,1OK", &u2), 0);
  EXPECT_STREQ(u2.cell[0].arfcn, "97");
  EXPECT_EQ(mid::wl_parse_cced("+CCED: 001,01,2710\r\nOK", &u2), -1);
}

TEST_F(WirelessTest, WholeModuleOverMuxChannel) {
  ASSERT_EQ(OsRegSetValue("ro.fac.radio", "MU509"), 0);
  // Replies are keyed by the exact command text, and each string in a list arrives in its own
  // read.
  ASSERT_TRUE(simctl::wl::start_at_module({
      {"AT+CIMI\r\n", {"\r\n001010123456789\r\n\r\nOK\r\n"}},
      {"AT+CCID\r\n", {"\r\n+CCID: 8900010000123456789F\r\n\r\nOK\r\n"}},
      {"ATI\r\n", {"\r\nManufacture: MAKERCO\r\nModel: MU509-b\r\nRevision: 5.6.7.8\r\n\r\nOK\r\n"}},
      {"AT+CSQ\r\n", {"\r\n+CSQ: 23,99\r\n", "\r\nOK\r\n"}},  // OK arrives in a later read
      {"AT+CGREG?\r\n", {"\r\n+CGREG: 0,1\r\n\r\nOK\r\n"}},
      {"AT+COPS=3,0\r\n", {"\r\nOK\r\n"}},
      {"AT+COPS?\r\n", {"\r\n+COPS: 0,0,\"OPERATOR-A\",2\r\n\r\nOK\r\n"}},
      {"AT+CCED=0,1\r", {"\r\n+CCED: 001,01,2710,5A0F,21,97,33,0,0,0,0,0,1\r\n\r\nOK\r\n"}},
  }));
  WlModuleInfo info{};
  ASSERT_EQ(WlGetInfo(&info), 0);
  EXPECT_STREQ(info.imsi, "001010123456789");
  EXPECT_STREQ(info.iccid, "8900010000123456789F");
  EXPECT_STREQ(info.manufacturer, "MAKERCO");
  EXPECT_STREQ(info.model, "MU509-b");
  EXPECT_EQ(info.csq, 23);
  EXPECT_EQ(info.reg_status, 1);
  // The operator name keeps everything after the second comma, so the trailing ",2" stays.
  EXPECT_STREQ(info.oper_name, "\"OPERATOR-A\",2");
  EXPECT_STREQ(info.cell[0].lac, "2710");
  auto cmds = simctl::wl::at_commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.front(), "AT+CIMI\r\n");
  // The CCED command is sent with a bare CR, unlike the others.
  EXPECT_EQ(cmds.back(), "AT+CCED=0,1\r");
}

TEST_F(WirelessTest, ExchangeFailuresAndSplitOk) {
  char reply[WL_AT_REPLY_SIZE] = {0};
  // With no AT module started there is no channel to use, so the exchange fails with -1.
  EXPECT_EQ(WlSendCmd("AT\r\n", reply, 256, 3), -1);  // no channel
  ASSERT_TRUE(simctl::wl::start_at_module({{"AT+CSQ\r\n", {"\r\n+CSQ: 9,99\r\nO", "K\r\n"}}}));
  // O and K in different reads: not seen as the end, the reads run out.
  EXPECT_EQ(WlSendCmd("AT+CSQ\r\n", reply, 256, 20), 0);
  // The reply is joined across both reads.
  EXPECT_STREQ(reply, "\r\n+CSQ: 9,99\r\nOK\r\n");
  std::memset(reply, 0, sizeof reply);
  // An unscripted command still returns 0, with ERROR as the reply text.
  EXPECT_EQ(WlSendCmd("AT+XYZ\r\n", reply, 256, 20), 0);
  EXPECT_STREQ(reply, "\r\nERROR\r\n");
  EXPECT_EQ(WlSendCmd("AT\r\n", nullptr, 256, 3), 0);  // no reply wanted
}

}  // namespace
