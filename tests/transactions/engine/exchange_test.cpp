// Whole exchanges over a loopback connection with a scripted switch: what
// each kind of reply leaves in the response and in "ONADVICE.DAT", the
// pending reversal and advice sent and taken, and the clock set from the
// reply. Replies that the test switch cannot make (left-over bytes, a cut
// head, a bad response code) are covered here too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "conn_manager.h"
#include "dmg_basic.h"
#include "osal_wl.h"
#include "sim/sim.h"
#include "switch_process.h"
#include "switch_stub.h"
#include "sync_trace.h"
#include "sys_binder.h"
#include "trn_engine.h"
#include "trn_files.h"
#include "trn_fixture.h"
#include "trn_frames.h"
#include "trn_store_forward.h"

namespace {

using trntest::Fields;
using trntest::Hex;
using trntest::StubReply;

// A local time on the terminal's clock.
int64_t EpochMs(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t)) * 1000;
}
int64_t TerminalEpochMs() { return EpochMs(2026, 12, 12, 10, 11, 12); }

class Exchange : public trntest::TrnTest {
 protected:
  void SetUp() override {
    TrnTest::SetUp();
    // A fresh data folder holds no pending-work flags.
    std::memset(g_vars, 0, sizeof g_vars);
    sim::clock::set_wall_ms(TerminalEpochMs());
    // The clock is set through the system service, as on a terminal.
    ASSERT_EQ(0, MidBinderServiceStart());
    for (int i = 0; i < 500 && !BinderStart(); ++i) usleep(10'000);
    ASSERT_EQ(1, BinderStart());
  }
  void TearDown() override {
    connDisconnect();
    MidBinderServiceStop();
    TrnTest::TearDown();
  }
  void PointAt(const trntest::SwitchStub& stub) { sGVar.tranConn.link.head.dwPort = static_cast<uint32_t>(stub.port()); }
  // Connects and runs one exchange.
  int Run(TrnRequest* req, TrnResponse* resp) {
    if (connConnectToSwitch() != 0) return -1;
    return onlineSrvTrnDotransaction(req, resp);
  }
  static AdviceRecord Stored() {
    AdviceRecord rec{};
    EXPECT_EQ(1, onlineSrvTrnGetAdviceTrnInfo(&rec));
    return rec;
  }
  static std::string Now() {
    char d[16] = {0}, t[16] = {0};
    dmgBasic_GetStrDate(d);
    dmgBasic_GetStrTime(t);
    return std::string(d) + t;
  }
};

// The stub answers each request with its reply fields and `rc`.
StubReply Answer(const std::string& frame, const std::string& rc, const Fields& extra = {}) {
  Fields req;
  if (!trntest::Unpack(frame, &req)) return {"", true};
  return {trntest::Frame(trntest::ReplyFields(req, rc, extra))};
}

// The same with one field left out.
StubReply AnswerWithout(const std::string& frame, const std::string& rc, int field) {
  Fields req;
  if (!trntest::Unpack(frame, &req)) return {"", true};
  Fields r = trntest::ReplyFields(req, rc);
  r.erase(field);
  return {trntest::Frame(r)};
}

TEST_F(Exchange, PurchaseRepliesAndWhatTheyLeavePending) {
  const struct {
    const char* name;
    std::function<StubReply(const std::string&)> answer;
    int result;
    int rc;
  } cases[] = {
      {"approved", [](const std::string& f) { return Answer(f, "00"); }, 1, 0},
      {"declined", [](const std::string& f) { return Answer(f, "51"); }, 1, 51},
      {"doubtful", [](const std::string& f) { return Answer(f, "34"); }, 1, 34},
      {"switch down", [](const std::string& f) { return Answer(f, "91"); }, 1, 91},
      {"response code not two digits", [](const std::string& f) { return Answer(f, "0A"); }, 0, 255},
      {"no response code", [](const std::string& f) { return AnswerWithout(f, "00", 39); }, 0, 255},
      // Field 4, where the reply has it, is the request's amount: an approval
      // of another amount does not answer this purchase.
      {"approved for another amount", [](const std::string& f) { return Answer(f, "00", {{4, "000000000001"}}); },
       0, 255},
      {"declined for another amount", [](const std::string& f) { return Answer(f, "51", {{4, "000000150001"}}); },
       0, 255},
      {"no amount", [](const std::string& f) { return AnswerWithout(f, "00", 4); }, 1, 0},
      {"no reply", [](const std::string&) { return StubReply{"", true}; }, 0, 255},
      {"other STAN", [](const std::string& f) { return Answer(f, "00", {{11, "000124"}}); }, 0, 255},
      {"other terminal", [](const std::string& f) { return Answer(f, "00", {{41, "12345679"}}); }, 0, 255},
      {"request's message type",
       [](const std::string& f) { return Answer(f, "00", {{0, "0200"}}); }, 0, 255},
      {"bytes after the last field",
       [](const std::string& f) {
         StubReply r = Answer(f, "00");
         r.bytes += "XY";
         r.bytes[1] = static_cast<char>(r.bytes[1] + 2);
         return r;
       },
       0, 0},
      {"shorter than its head",
       [](const std::string&) { return StubReply{std::string("\x00\x03\x60\x00\x01", 5)}; }, 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    onlineSrvTrnDelAdvice();
    sGVar.terminal.dwTrnSerial = 122;
    trntest::SwitchStub stub(c.answer);
    PointAt(stub);
    TrnRequest req = trntest::Purchase();
    TrnResponse resp{};
    EXPECT_EQ(c.result, Run(&req, &resp));
    EXPECT_EQ(c.rc, resp.byResponseCode);
    // The switch got the golden frame; date and time are not in it.
    ASSERT_EQ(1u, stub.frames().size());
    EXPECT_EQ(trntest::kGoldenPurchaseHex, Hex(stub.frames()[0]));
    // Whatever the reply, the reversal stored before waiting is still
    // there: deciding on it is the caller's, with the outcome known.
    const AdviceRecord rec = Stored();
    EXPECT_EQ(TRN_REVERSAL, rec.byKind);
    EXPECT_STREQ("000123", rec.szStan);
    connDisconnect();
  }
}

TEST_F(Exchange, ReversalIsStoredBeforeTheRequestLeaves) {
  // What a power cut at the moment the switch gets the request would leave:
  // the reversal, its receipt's data, and the unfinished record with the
  // flag that has start-up print that receipt.
  // Written on the stub's thread, read here once the exchange is over.
  std::mutex seen;
  std::string kindWhenReceived, reversalReceipt, unfinished, flags;
  trntest::SwitchStub stub([&](const std::string&) {
    std::lock_guard<std::mutex> hold(seen);
    kindWhenReceived = trntest::ReadFile("data/ONADVICE.DAT").substr(0, 1);
    reversalReceipt = trntest::ReadFile("data/" TRN_FILE_UNPRINTED_REVERSAL);
    unfinished = trntest::ReadFile("data/" TRN_FILE_UNSUCC);
    flags = trntest::ReadFile("data/" TRN_FILE_GVARS);
    return StubReply{"", true};
  });
  PointAt(stub);
  TrnRequest req = trntest::Purchase();
  TrnResponse resp{};
  ASSERT_EQ(0, Run(&req, &resp));
  std::unique_lock<std::mutex> hold(seen);
  EXPECT_EQ(std::string(1, TRN_REVERSAL), kindWhenReceived);
  ASSERT_EQ(sizeof(UnprintedReversalRecord), reversalReceipt.size());
  ASSERT_EQ(sizeof(UnsuccTrnRecord), unfinished.size());
  EXPECT_EQ(TRN_PURCHASE, static_cast<uint8_t>(unfinished[41]));
  EXPECT_EQ(TRN_RC_NO_REPLY, static_cast<uint8_t>(unfinished[40]));
  ASSERT_EQ(static_cast<size_t>(GVAR_COUNT), flags.size());
  EXPECT_EQ(1, flags[GVAR_UNSUCC_PENDING]);
  hold.unlock();
  // A send that fails on an open connection takes back the purchase's
  // reversal and its reversal receipt.
  connDisconnect();
  onlineSrvTrnDelAdvice();
  onlineSrvRepDelUnprintReversal();
  EXPECT_EQ(0, onlineSrvTrnDotransaction(&req, &resp));
  EXPECT_EQ(0, onlineSrvTrnCheckAdviceExistence());
  EXPECT_FALSE(trntest::Exists("data/" TRN_FILE_UNPRINTED_REVERSAL));
}

// A folder in a file's place; with a file in it, so that no removal takes it.
bool BlockFile(const std::string& name) {
  unlink(("data/" + name).c_str());
  return mkdir(("data/" + name).c_str(), 0700) == 0 && close(creat(("data/" + name + "/x").c_str(), 0600)) == 0;
}
bool UnblockFile(const std::string& name) {
  return unlink(("data/" + name + "/x").c_str()) == 0 && rmdir(("data/" + name).c_str()) == 0;
}
bool FailFolderFlushes(int error) {
  synctrace::failFolderFlushes(error);
  return true;
}

// What a lost reply owes cannot be put on the disk (a folder stands where a
// file goes, or the disk fails to flush the folder): the request does not
// go, and neither a reversal nor its receipt nor an unfinished record is
// left for a request the switch never saw.
TEST_F(Exchange, NothingGoesWhileWhatItOwesIsNotOnTheDisk) {
  const auto block = BlockFile;
  const auto unblock = UnblockFile;
  const auto failFlushes = FailFolderFlushes;
  const struct {
    const char* name;
    uint8_t type;
    std::function<bool()> fault, mend;
  } cases[] = {
      {"reversal receipt", TRN_PURCHASE, [&] { return block(TRN_FILE_UNPRINTED_REVERSAL); },
       [&] { return unblock(TRN_FILE_UNPRINTED_REVERSAL); }},
      {"unfinished record", TRN_PURCHASE, [&] { return block(TRN_FILE_UNSUCC); },
       [&] { return unblock(TRN_FILE_UNSUCC); }},
      {"its flag", TRN_PURCHASE, [&] { return block(TRN_FILE_GVARS); }, [&] { return unblock(TRN_FILE_GVARS); }},
      {"purchase's folder flush", TRN_PURCHASE, [&] { return failFlushes(EIO); }, [&] { return failFlushes(0); }},
      {"serial number's folder flush", TRN_BALANCE, [&] { return failFlushes(EIO); },
       [&] { return failFlushes(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trntest::SwitchStub stub([](const std::string& f) { return Answer(f, "00"); });
    PointAt(stub);
    TrnRequest req = trntest::Purchase();
    req.byType = c.type;
    TrnResponse resp{};
    ASSERT_TRUE(c.fault());
    EXPECT_EQ(0, Run(&req, &resp));
    EXPECT_EQ(TRN_RC_NO_REPLY, resp.byResponseCode);
    EXPECT_EQ(0u, stub.frames().size());
    ASSERT_TRUE(c.mend());
    EXPECT_EQ(0, onlineSrvTrnCheckAdviceExistence());
    EXPECT_FALSE(trntest::Exists("data/" TRN_FILE_UNPRINTED_REVERSAL));
    EXPECT_FALSE(trntest::Exists("data/" TRN_FILE_UNSUCC));
    EXPECT_EQ(0, g_vars[GVAR_UNSUCC_PENDING]);
    // Mended, the next request goes and a purchase keeps what it owes.
    connDisconnect();
    EXPECT_EQ(1, Run(&req, &resp));
    EXPECT_EQ(1u, stub.frames().size());
    if (c.type == TRN_PURCHASE) {
      EXPECT_EQ(TRN_REVERSAL, Stored().byKind);
      EXPECT_TRUE(trntest::Exists("data/" TRN_FILE_UNPRINTED_REVERSAL));
      EXPECT_TRUE(trntest::Exists("data/" TRN_FILE_UNSUCC));
    }
    connDisconnect();
    onlineSrvTrnDelAdvice();
    onlineSrvRepDelUnprintReversal();
    ASSERT_EQ(0, onlineSrvClearUnsuccTransData());
  }
}

// A purchase whose request does not leave (no connection on a GPRS link
// that is down, or what its reply would owe not on the disk) takes back
// what it stored and puts back the unfinished record and flag it replaced:
// an earlier record whose receipt has not printed stays owed.
TEST_F(Exchange, WhatAPurchaseReplacedComesBackWhenItsRequestDoesNotLeave) {
  const struct {
    const char* name;
    bool record;
    uint8_t flag;
  } earlierStates[] = {
      {"a declined payment's receipt not printed", true, 1},
      {"nothing pending", false, 0},
      {"a record whose flag was cleared", true, 0},
      {"a flag without its record", false, 1},
  };
  const auto noLink = [] {
    simctl::wl::reset();
    sGVar.tranConn.link.head.byMedium = CONN_GPRS;
    return true;
  };
  const auto lan = [] {
    sGVar.tranConn.link.head.byMedium = CONN_LAN;
    return true;
  };
  const struct {
    const char* name;
    std::function<bool()> fault, mend;
  } branches[] = {
      {"not connected", noLink, lan},
      {"reversal receipt not kept", [] { return BlockFile(TRN_FILE_UNPRINTED_REVERSAL); },
       [] { return UnblockFile(TRN_FILE_UNPRINTED_REVERSAL); }},
      {"folder flush fails", [] { return FailFolderFlushes(EIO); }, [] { return FailFolderFlushes(0); }},
  };
  for (const auto& b : branches) {
    for (const auto& e : earlierStates) {
      SCOPED_TRACE(std::string(b.name) + ", " + e.name);
      onlineSrvTrnDelAdvice();
      onlineSrvRepDelUnprintReversal();
      ASSERT_EQ(0, onlineSrvClearUnsuccTransData());
      if (e.record) {
        TrnRequest declined = trntest::Purchase();
        declined.dwStan = 77;
        TrnResponse answer{};
        answer.byResponseCode = 51;
        ASSERT_EQ(0, onlineSrvSaveUnsuccTransData(&declined, &answer));
      }
      g_vars[GVAR_UNSUCC_PENDING] = e.flag;
      ASSERT_EQ(0, onlineSrvSetGlobalVariables());
      const std::string recordBefore = trntest::ReadFile("data/" TRN_FILE_UNSUCC);
      const std::string flagsBefore = trntest::ReadFile("data/" TRN_FILE_GVARS);
      ASSERT_EQ(e.record ? sizeof(UnsuccTrnRecord) : 0u, recordBefore.size());

      trntest::SwitchStub stub([](const std::string& f) { return Answer(f, "00"); });
      PointAt(stub);
      TrnRequest req = trntest::Purchase();
      TrnResponse resp{};
      ASSERT_TRUE(b.fault());
      // The connection, when there is one, is the LAN's.
      EXPECT_EQ(0, sGVar.tranConn.link.head.byMedium == CONN_LAN ? Run(&req, &resp)
                                                                  : onlineSrvTrnDotransaction(&req, &resp));
      ASSERT_TRUE(b.mend());
      EXPECT_EQ(0u, stub.frames().size());
      EXPECT_EQ(0, onlineSrvTrnCheckAdviceExistence());
      EXPECT_FALSE(trntest::Exists("data/" TRN_FILE_UNPRINTED_REVERSAL));
      EXPECT_EQ(e.record, trntest::Exists("data/" TRN_FILE_UNSUCC));
      EXPECT_EQ(recordBefore, trntest::ReadFile("data/" TRN_FILE_UNSUCC));
      EXPECT_EQ(flagsBefore, trntest::ReadFile("data/" TRN_FILE_GVARS));
      EXPECT_EQ(e.flag, g_vars[GVAR_UNSUCC_PENDING]);
      EXPECT_FALSE(trntest::Exists("data/UNSUCCOLD.DAT"));
      connDisconnect();
    }
  }
}

TEST_F(Exchange, ReversalRecordHoldsThePurchaseAndItsTrackEnciphered) {
  trntest::SwitchStub stub([](const std::string&) { return StubReply{"", true}; });
  PointAt(stub);
  TrnRequest req = trntest::Purchase();
  TrnResponse resp{};
  ASSERT_EQ(0, Run(&req, &resp));
  const AdviceRecord rec = Stored();
  EXPECT_STREQ("0200", rec.szMti);
  EXPECT_STREQ("000000", rec.szProcCode);
  EXPECT_STREQ("000000150000", rec.szAmount);
  EXPECT_STREQ("12345678", rec.szTerminalId);
  EXPECT_STREQ("003", rec.szNii);
  EXPECT_STREQ("", rec.szRrn);
  EXPECT_STREQ("", rec.szApprovalCode);
  EXPECT_EQ(40u, +rec.dwTrack2EncLen);
  const std::string clear = OpensslDesEde(std::string(reinterpret_cast<const char*>(rec.abyTrack2Enc), 40), true);
  EXPECT_EQ(std::string(trntest::kTrack2) + std::string(3, '\0'), clear);
  // The reversal receipt's data and the unfinished transaction were kept too.
  EXPECT_EQ(44u, trntest::ReadFile("data/ONREVREP.DAT").size());
  EXPECT_EQ(136u, trntest::ReadFile("data/DATAUNSUCC.DAT").size());
  // No card data in the file in the clear, and none in the logs.
  const std::string file = trntest::ReadFile("data/ONADVICE.DAT");
  EXPECT_EQ(128u, file.size());
  EXPECT_EQ(std::string::npos, file.find("603799"));
  const std::string logs = testsupport::shell("cat ./log/* ./sim/oslog.txt 2>/dev/null");
  EXPECT_EQ(std::string::npos, logs.find("6037991234567890"));
  EXPECT_EQ(std::string::npos, logs.find("29121011234567890123"));
}

TEST_F(Exchange, ApprovedPurchaseBecomesAnAdviceThatGoesOnce) {
  const Fields replyData = {{12, "101530"}, {13, "1212"}, {37, "123456789012"}, {38, "654321"}};
  trntest::SwitchStub stub([&](const std::string& f) { return Answer(f, "00", replyData); });
  PointAt(stub);
  TrnRequest req = trntest::Purchase();
  TrnResponse resp{};
  ASSERT_EQ(1, Run(&req, &resp));
  EXPECT_STREQ("20261212", resp.szDate);
  EXPECT_STREQ("101530", resp.szTime);
  EXPECT_STREQ("123456789012", resp.szRrn);
  EXPECT_STREQ("654321", resp.szApprovalCode);
  EXPECT_EQ(123u, +resp.dwStan);
  // What the service flow does for an approved purchase.
  ASSERT_EQ(1, onlineSrvTrnDelReversal(&resp));
  const AdviceRecord rec = Stored();
  EXPECT_EQ(TRN_ADVICE, rec.byKind);
  EXPECT_STREQ("0200", rec.szMti);
  EXPECT_STREQ("000000", rec.szProcCode);
  EXPECT_STREQ("123456789012", rec.szRrn);
  EXPECT_STREQ("654321", rec.szApprovalCode);
  EXPECT_STREQ("1212", rec.szDate);
  EXPECT_STREQ("101530", rec.szTime);

  ASSERT_EQ(1, onlineSrvTrnSendSafTransactions(1));
  ASSERT_EQ(2u, stub.frames().size());
  EXPECT_EQ(trntest::kGoldenAdviceHex, Hex(stub.frames()[1]));
  EXPECT_EQ(0, onlineSrvTrnCheckAdviceExistence());
  // Nothing pending: nothing more is sent.
  EXPECT_EQ(1, onlineSrvTrnSendSafTransactions(1));
  EXPECT_EQ(2u, stub.frames().size());
}

TEST_F(Exchange, PendingReversalIsTakenOnlyWhenApproved) {
  // Refused, the reversal stays and the sender says so, so that nothing
  // else goes before it; taken, nothing is pending.
  const struct {
    const char* rc;
    bool stays;
  } cases[] = {{"12", true}, {"00", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rc);
    sGVar.terminal.dwTrnSerial = 122;
    // A purchase whose reply never came leaves its reversal.
    {
      trntest::SwitchStub lost([](const std::string&) { return StubReply{"", true}; });
      PointAt(lost);
      TrnRequest req = trntest::Purchase();
      TrnResponse resp{};
      ASSERT_EQ(0, Run(&req, &resp));
      connDisconnect();
    }
    trntest::SwitchStub stub([&](const std::string& f) { return Answer(f, c.rc); });
    PointAt(stub);
    sGVar.terminal.dwTrnSerial = 499;
    ASSERT_EQ(c.stays ? 0 : 1, onlineSrvTrnSendSafTransactions(0));
    // The 500th exchange: the serial number advances, field 11 is the purchase's.
    EXPECT_EQ(500u, +sGVar.terminal.dwTrnSerial);
    ASSERT_EQ(1u, stub.frames().size());
    Fields sent;
    ASSERT_TRUE(trntest::Unpack(stub.frames()[0], &sent));
    EXPECT_EQ("0400", sent[0]);
    EXPECT_EQ("000123", sent[11]);
    EXPECT_EQ("000000150000", sent[4]);
    // The track as the purchase sent it: 37 digits after a prefix of 37.
    EXPECT_NE(std::string::npos, Hex(stub.frames()[0]).find("37" "6037991234567890d29121011234567890123"));
    EXPECT_EQ(c.stays ? 1 : 0, onlineSrvTrnCheckAdviceExistence());
    onlineSrvTrnDelAdvice();
  }
}

TEST_F(Exchange, AdviceIsTakenWhateverTheResponseCode) {
  for (const char* rc : {"00", "05", "91"}) {
    SCOPED_TRACE(rc);
    TrnRequest adv = trntest::Advice();
    ASSERT_EQ(1, onlineSrvTrnSaveConfirm(&adv, &adv.refTrn));
    trntest::SwitchStub stub([&](const std::string& f) { return Answer(f, rc); });
    PointAt(stub);
    ASSERT_EQ(1, onlineSrvTrnSendSafTransactions(0));
    EXPECT_EQ(0, onlineSrvTrnCheckAdviceExistence());
  }
}

TEST_F(Exchange, FailedSendOfThePendingMessageKeepsIt) {
  TrnRequest adv = trntest::Advice();
  ASSERT_EQ(1, onlineSrvTrnSaveConfirm(&adv, &adv.refTrn));
  trntest::SwitchStub stub([](const std::string&) { return StubReply{"", true}; });
  PointAt(stub);
  EXPECT_EQ(0, onlineSrvTrnSendSafTransactions(0));
  EXPECT_EQ(1, onlineSrvTrnCheckAdviceExistence());
  // Nowhere to connect to: the same.
  sGVar.tranConn.link.head.dwPort = 1;
  EXPECT_EQ(0, onlineSrvTrnSendSafTransactions(0));
  EXPECT_EQ(1, onlineSrvTrnCheckAdviceExistence());
}

TEST_F(Exchange, SendErrorKeepsWhatIsPending) {
  TrnRequest adv = trntest::Advice();
  ASSERT_EQ(1, onlineSrvTrnSaveConfirm(&adv, &adv.refTrn));
  // Not connected: the send fails at once.
  UnprintedReversalRecord unprinted{};
  unprinted.byType = TRN_PURCHASE;
  TrnRequest req = trntest::Purchase();
  req.byType = TRN_BALANCE;
  TrnResponse resp{};
  ASSERT_EQ(1, onlineSrvRepSaveUnprintReversal(&unprinted));
  EXPECT_EQ(0, onlineSrvTrnDotransaction(&req, &resp));
  EXPECT_EQ(TRN_ADVICE, Stored().byKind);
  // The old reversal receipt goes with the failed send.
  EXPECT_FALSE(trntest::Exists("data/ONREVREP.DAT"));
}

TEST_F(Exchange, PurchaseDoesNotGoWhileAReversalOrAdviceIsPending) {
  for (uint8_t kind : {TRN_REVERSAL, TRN_ADVICE}) {
    SCOPED_TRACE(+kind);
    TrnRequest adv = trntest::Advice();
    ASSERT_EQ(1, onlineSrvTrnSaveConfirm(&adv, &adv.refTrn));
    AdviceRecord rec = Stored();
    rec.byKind = kind;
    ASSERT_EQ(1, onlineSrvTrnSaveAdviceTrnInfo(&rec));
    const std::string before = trntest::ReadFile("data/ONADVICE.DAT");
    trntest::SwitchStub stub([](const std::string& f) { return Answer(f, "00"); });
    PointAt(stub);
    TrnRequest req = trntest::Purchase();
    TrnResponse resp{};
    EXPECT_EQ(0, Run(&req, &resp));
    // Nothing reached the switch and the pending message is as it was.
    EXPECT_EQ(0u, stub.frames().size());
    EXPECT_EQ(before, trntest::ReadFile("data/ONADVICE.DAT"));
    connDisconnect();
    onlineSrvTrnDelAdvice();
  }
}

// A charge reply without field 60: approved it cannot be used; declined it
// is an ordinary refusal.
TEST_F(Exchange, ChargeReplyWithoutItsVoucher) {
  for (const auto& c : {std::make_pair("00", 0), std::make_pair("51", 1)}) {
    SCOPED_TRACE(c.first);
    trntest::SwitchStub stub([&](const std::string& f) { return Answer(f, c.first); });
    PointAt(stub);
    TrnRequest req = trntest::Purchase();
    req.byType = TRN_CHARGE;
    TrnResponse resp{};
    EXPECT_EQ(c.second, Run(&req, &resp));
    EXPECT_EQ(c.second ? 51 : TRN_RC_NO_REPLY, resp.byResponseCode);
    connDisconnect();
  }
}

// A bill inquiry or a management request that gets no reply moves no money
// and leaves alone the unfinished record a card transaction may have left.
TEST_F(Exchange, RequestsThatMoveNoMoneyKeepTheUnfinishedRecord) {
  const std::string kept(136, '\x07');
  for (uint8_t type : {TRN_LOGON, TRN_MERCHANT_INFO, TRN_BILL_INQUIRY, TRN_RESET_PASSWORD, TRN_TERMINAL_INIT,
                       TRN_CHANGE_TERMINAL, TRN_TERMINAL_INFO}) {
    SCOPED_TRACE(+type);
    std::ofstream("data/DATAUNSUCC.DAT", std::ios::binary) << kept;
    trntest::SwitchStub stub([](const std::string&) { return StubReply{"", true}; });
    PointAt(stub);
    TrnRequest req = trntest::Purchase();
    req.byType = type;
    TrnResponse resp{};
    EXPECT_EQ(0, Run(&req, &resp));
    EXPECT_EQ(kept, trntest::ReadFile("data/DATAUNSUCC.DAT"));
    connDisconnect();
  }
}

TEST_F(Exchange, ClockFollowsTheReplysDateAndTime) {
  const struct {
    const char* name;
    Fields extra;
    std::string want;
  } cases[] = {
      {"date and time", {{13, "0315"}, {12, "093015"}}, "20260315093015"},
      {"no time: the date only", {{13, "1211"}, {12, ""}}, "20261211101112"},
      {"no date: unchanged", {{13, ""}, {12, "093015"}}, "20261212101112"},
      {"impossible date: unchanged", {{13, "1399"}, {12, "093015"}}, "20261212101112"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    onlineSrvTrnDelAdvice();  // the reversal of the case before
    sim::clock::set_wall_ms(TerminalEpochMs());
    trntest::SwitchStub stub([&](const std::string& f) {
      Fields req;
      trntest::Unpack(f, &req);
      Fields r = trntest::ReplyFields(req, "00", c.extra);
      for (int drop : {12, 13})
        if (r[drop].empty()) r.erase(drop);
      return StubReply{trntest::Frame(r)};
    });
    PointAt(stub);
    TrnRequest req = trntest::Purchase();
    TrnResponse resp{};
    ASSERT_EQ(1, Run(&req, &resp));
    // To the minute: virtual time moves a little with every read.
    EXPECT_EQ(c.want.substr(0, 12), Now().substr(0, 12));
    connDisconnect();
  }
}

TEST_F(Exchange, YearOfTheReplyDateAcrossNewYear) {
  // Terminal on 1 January, switch still on 31 December.
  sim::clock::set_wall_ms(EpochMs(2027, 1, 1, 0, 0, 5));
  trntest::SwitchStub stub(
      [](const std::string& f) { return Answer(f, "00", {{13, "1231"}, {12, "235958"}}); });
  PointAt(stub);
  TrnRequest req = trntest::Purchase();
  TrnResponse resp{};
  ASSERT_EQ(1, Run(&req, &resp));
  EXPECT_STREQ("20261231", resp.szDate);
}

}  // namespace

TEST_F(Exchange, BillInquiryBlockGoesBackWithTheBillPayment) {
  trntest::SwitchStub stub([](const std::string& f) {
    Fields req;
    trntest::Unpack(f, &req);
    Fields extra;
    if (req[0] == "0100") extra[63] = req[63];  // the inquiry's block comes back
    return StubReply{trntest::Frame(trntest::ReplyFields(req, "00", extra))};
  });
  PointAt(stub);
  ASSERT_EQ(0, connConnectToSwitch());
  TrnRequest req = trntest::Purchase();
  req.byType = TRN_BILL_INQUIRY;
  trntest::Set(req.szBillId, "1234567890123");
  trntest::Set(req.szPaymentId, "0000012345678");
  TrnResponse resp{};
  ASSERT_EQ(1, onlineSrvTrnDotransaction(&req, &resp));
  EXPECT_EQ(91u, +req.refTrn.dwField63Len);
  EXPECT_STREQ("600000000077", req.refTrn.szField37);
  // The payment that follows carries the inquiry's reference number and block.
  req.byType = TRN_BILL_PAYMENT;
  ASSERT_EQ(1, onlineSrvTrnDotransaction(&req, &resp));
  ASSERT_EQ(2u, stub.frames().size());
  Fields inquiry, payment;
  ASSERT_TRUE(trntest::Unpack(stub.frames()[0], &inquiry));
  ASSERT_TRUE(trntest::Unpack(stub.frames()[1], &payment));
  EXPECT_EQ("170000", payment[3]);
  EXPECT_EQ("0004", Hex(stub.frames()[1].substr(3, 2)));  // the bill NII
  EXPECT_EQ(inquiry[63], payment[63]);
  EXPECT_EQ("600000000077", payment[37]);
  EXPECT_EQ(0u, payment.count(54));
}

// ---- against the test switch ---------------------------------------------

namespace {

const char kSwitchPinKey[] = "0123456789ABCDEFFEDCBA9876543210";
const char kRichTrack[] = "6037991234567893=29121011234567890123";  // PIN 1234, large balance
const char kRichPan[] = "6037991234567893";

class SwitchExchange : public Exchange {
 protected:
  void SetUp() override {
    Exchange::SetUp();
    std::ofstream(dir_ + "/settings.ini") << "[ped]\npsp_pin_key = " << kSwitchPinKey
                                          << "\npsp_data_key = 1122334455667788\n";
    sw_.set_dir(dir_);
  }
  void StartSwitch(const std::vector<std::string>& rules) {
    std::vector<std::string> args = {"--clock", "1212213045"};
    for (const std::string& r : rules) {
      args.push_back("--rule");
      args.push_back(r);
    }
    ASSERT_TRUE(sw_.Start(args)) << "switch did not start";
    sGVar.tranConn.link.head.dwPort = static_cast<uint32_t>(sw_.port());
  }
  TrnRequest RichPurchase(const std::string& pin = "1234") {
    TrnRequest req = trntest::Purchase();
    trntest::Set(req.card.szTrack2, kRichTrack);
    trntest::Set(req.card.szPan, kRichPan);
    const std::string block = testsupport::OpensslPinBlock(dir_, kSwitchPinKey, pin, kRichPan);
    EXPECT_EQ(8u, block.size());
    std::memcpy(req.abyPinBlock, block.data(), 8);
    return req;
  }
  // The switch enciphers the voucher PIN under the pad's single-length data key.
  static void InjectVoucherKey() {
    const uint8_t key[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    ASSERT_EQ(0, dmgPed_InjectDesPlainKey(4, 1, key, nullptr));
  }
  TrnRequest RichCharge() {
    TrnRequest req = RichPurchase();
    req.byType = TRN_CHARGE;
    trntest::Set(req.szProductCode, "919");
    trntest::Set(req.szChargeKind, "2");
    return req;
  }
  size_t Count(const std::string& what) {
    const std::string log = sw_.Log();
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  }
  testsupport::SwitchProcess sw_{POSVANE_SWITCH, POSVANE_SOURCE_DIR "/tools/switch/cards.txt"};
};

TEST_F(SwitchExchange, EachReplyAndThePendingReversal) {
  const struct {
    const char* rule;
    const char* pin;
    int result, rc;
  } cases[] = {
      {"purchase approve", "1234", 1, 0},
      {"purchase decline51", "1234", 1, 51},
      {"purchase approve", "9999", 1, 55},  // wrong PIN
      {"purchase doubtful", "1234", 1, 34},
      {"purchase down", "1234", 1, 91},
      {"purchase split 50", "1234", 1, 0},
      {"purchase wrongstan", "1234", 0, 255},
  };
  StartSwitch({});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " PIN " + c.pin);
    ASSERT_EQ("ok\n", sw_.Control(std::string("rule ") + c.rule));
    onlineSrvTrnDelAdvice();
    TrnRequest req = RichPurchase(c.pin);
    TrnResponse resp{};
    EXPECT_EQ(c.result, Run(&req, &resp));
    EXPECT_EQ(c.rc, resp.byResponseCode);
    // The engine keeps the reversal whatever the reply; the caller decides.
    EXPECT_EQ(TRN_REVERSAL, Stored().byKind);
    connDisconnect();
  }
  // The switch logged each purchase with the card number masked, never whole.
  EXPECT_EQ(std::size(cases), Count("0200 purchase"));
  EXPECT_NE(std::string::npos, sw_.Log().find("6037********"));
  EXPECT_EQ(std::string::npos, sw_.Log().find(kRichPan));
}

TEST_F(SwitchExchange, ApprovedPurchaseSetsTheClockAndItsAdviceGoesOnce) {
  StartSwitch({});
  TrnRequest req = RichPurchase();
  TrnResponse resp{};
  ASSERT_EQ(1, Run(&req, &resp));
  ASSERT_EQ(0, resp.byResponseCode);
  // Fields 13 and 12 of the reply: 12 December, 21:30:45.
  EXPECT_EQ("202612122130", Now().substr(0, 12));
  ASSERT_EQ(1, onlineSrvTrnDelReversal(&resp));
  ASSERT_EQ(1, onlineSrvTrnSendSafTransactions(1));
  EXPECT_EQ(0, onlineSrvTrnCheckAdviceExistence());
  EXPECT_EQ(1, onlineSrvTrnSendSafTransactions(1));
  EXPECT_EQ(1u, Count("0220 advice"));
}

TEST_F(SwitchExchange, ReversalOfALostReplyGoesUntilTaken) {
  StartSwitch({"purchase wrongstan", "reversal rc 12"});
  TrnRequest req = RichPurchase();
  TrnResponse resp{};
  ASSERT_EQ(0, Run(&req, &resp));
  connDisconnect();
  // Refused with 12: still pending; approved: gone.
  ASSERT_EQ(0, onlineSrvTrnSendSafTransactions(0));
  EXPECT_EQ(TRN_REVERSAL, Stored().byKind);
  ASSERT_EQ("ok\n", sw_.Control("rule reversal approve"));
  ASSERT_EQ(1, onlineSrvTrnSendSafTransactions(0));
  EXPECT_EQ(0, onlineSrvTrnCheckAdviceExistence());
  EXPECT_EQ(2u, Count("0400 reversal stan=000123"));
}

TEST_F(SwitchExchange, ChargeVoucherPinIsDeciphered) {
  InjectVoucherKey();
  StartSwitch({});
  TrnRequest req = RichCharge();
  TrnResponse resp{};
  ASSERT_EQ(1, Run(&req, &resp));
  ASSERT_EQ(0, resp.byResponseCode);
  EXPECT_EQ(12, +resp.wChargeLen1);
  EXPECT_EQ(0u, std::string(resp.szChargeText1).find("0007000000"));  // 700000000 + its sequence
  EXPECT_EQ(16, +resp.wChargeLen2);
  EXPECT_EQ(16u, std::strlen(resp.szChargeText2));
  EXPECT_EQ(8u, std::string(resp.szChargeText2).find("27182818"));
  // Top-up and charge go with their own terminal and merchant ids and NII.
  EXPECT_NE(std::string::npos, sw_.Log().find("0200 charge stan=000123 tid=22223333"));
}

// An approved charge whose voucher PIN cannot be read sold nothing: the
// exchange fails as for a reply that cannot be used, and the unfinished
// record keeps the reply's reference for the cardholder's receipt.
TEST_F(SwitchExchange, ChargeWithoutAReadableVoucherIsNotAnApproval) {
  InjectVoucherKey();
  StartSwitch({"charge badvoucher"});
  TrnRequest req = RichCharge();
  TrnResponse resp{};
  EXPECT_EQ(0, Run(&req, &resp));
  EXPECT_EQ(TRN_RC_NO_REPLY, resp.byResponseCode);
  EXPECT_EQ(0, +resp.wChargeLen2);
  EXPECT_STREQ("", resp.szChargeText2);
  ASSERT_EQ(12u, std::strlen(resp.szRrn));
  // The switch booked it; the terminal keeps it as unfinished, not approved.
  EXPECT_EQ(1u, Count("0200 charge stan=000123"));
  EXPECT_NE(std::string::npos, sw_.Log().find("rc=00 (badvoucher)"));
  const std::string unsucc = trntest::ReadFile("data/DATAUNSUCC.DAT");
  ASSERT_EQ(136u, unsucc.size());
  EXPECT_EQ(TRN_RC_NO_REPLY, static_cast<uint8_t>(unsucc[40]));
  EXPECT_EQ(TRN_CHARGE, static_cast<uint8_t>(unsucc[41]));
  EXPECT_EQ(std::string(resp.szRrn), unsucc.substr(67, 12));
}

TEST_F(SwitchExchange, ChangeTerminalTakesItsNewIdentityOnlyWhenApproved) {
  StartSwitch({});
  LinkHead& link = sGVar.changeTermConn.link;
  trntest::Set(link.szIp, "127.000.000.001");
  link.dwPort = static_cast<uint32_t>(sw_.port());
  link.byMedium = CONN_LAN;
  sGVar.tranConn.link.head.dwPort = 1;  // replaced by the reply
  // Declined: nothing changes.
  ASSERT_EQ("ok\n", sw_.Control("rule changeterminal rc 05"));
  const GlobalVars before = sGVar;
  TrnRequest req{};
  req.byType = TRN_CHANGE_TERMINAL;
  TrnResponse resp{};
  ASSERT_EQ(0, connConnectToChangeTerminal());
  ASSERT_EQ(1, onlineSrvTrnDotransaction(&req, &resp));
  ChangeTerminalconnDisconnect();
  EXPECT_EQ(5, resp.byResponseCode);
  EXPECT_EQ(0, std::memcmp(&before.merchant, &sGVar.merchant, sizeof before.merchant));
  EXPECT_EQ(0, std::memcmp(&before.tranConn, &sGVar.tranConn, sizeof before.tranConn));
  EXPECT_FALSE(trntest::Exists("data/MERCHANTCFG.DAT"));
  // Approved: identity, shop and the switch's address from its field 61.
  ASSERT_EQ("ok\n", sw_.Control("rule changeterminal approve"));
  ASSERT_EQ(0, connConnectToChangeTerminal());
  ASSERT_EQ(1, onlineSrvTrnDotransaction(&req, &resp));
  ChangeTerminalconnDisconnect();
  EXPECT_EQ(0, resp.byResponseCode);
  EXPECT_STREQ("000000000123456", sGVar.merchant.szMerchantId);
  EXPECT_STREQ("TEST SHOP RECEIPT", sGVar.merchant.szCardReaderCode);
  EXPECT_STREQ("127.000.000.001", sGVar.tranConn.link.head.szIp);
  EXPECT_EQ(static_cast<uint32_t>(sw_.port()), +sGVar.tranConn.link.head.dwPort);
  EXPECT_TRUE(trntest::Exists("data/MERCHANTCFG.DAT"));
  EXPECT_EQ(2u, Count("0300 changeterminal"));
}

}  // namespace
