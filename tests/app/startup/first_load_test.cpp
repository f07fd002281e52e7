// First-time load on a terminal root: the defaults each missing file gets,
// byte for byte (laid out here by offset, not through the records), what a
// present file keeps, and that a card-menu file that cannot be made holds
// back nothing else. Also the key loading's keys-injected flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app.h"
#include "app_clock.h"
#include "app_shell.h"
#include "app_fakes.h"
#include "cfg_records.h"
#include "cfg_ring.h"
#include "day_log.h"
#include "osal.h"
#include "sim/sim.h"
#include "trn_file_records.h"
#include "trn_store_forward.h"
#include "ui_env.h"
#include "ui_msg.h"

namespace {

bool exists(const char* name) { return static_cast<bool>(std::ifstream(std::string("data/") + name)); }

void put(std::string& r, size_t at, const std::string& text) { r.replace(at, text.size(), text); }
void putLe(std::string& r, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) r[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A host link: address text, TLS flag, port and medium at their offsets from
// the link block's start.
void putLink(std::string& r, size_t link, const char* ip, int tls, uint32_t port, int medium) {
  put(r, link + 32, ip);
  r[link + 68] = static_cast<char>(tls);
  putLe(r, link + 72, port, 4);
  r[link + 96] = static_cast<char>(medium);
}

std::string defaultTranLink() {
  std::string r(332, '\0');
  put(r, 0, "mtnirancell");
  putLink(r, 104, "127.000.000.001", 1, 17777, 1);
  return r;
}

class FirstLoad : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    apptest::setClock("20261212", "093015");
  }
};

TEST_F(FirstLoad, EmptyRootGetsEveryDefault) {
  EXPECT_EQ(FirstTimeTerminalLoad(), 1);

  std::string term(16, '\0');
  term[10] = 1;  // digital receipt
  putLe(term, 12, 4, 2);
  std::string change(128, '\0');
  put(change, 0, "mtnirancell");
  putLink(change, 28, "127.000.000.001", 1, 11112, 1);
  std::string tms(256, '\0');
  putLink(tms, 28, "127.000.000.001", 0, 8580, 1);
  std::string schedule(16, '\0');
  put(schedule, 0, "20261212");
  put(schedule, 9, "093015");
  std::string limit(26, '\0');
  put(limit, 0, "100000");

  const std::pair<const char*, std::string> files[] = {
      {"CASHCONNCONFIG.TXT", std::string(120, '\0')},
      {"TERMCONFIG.DAT", term},
      {"CONNCONFIG.TXT", defaultTranLink()},
      {"CHANGETERMCONNCONFIG.TXT", change},
      {"TMSCONNCONFIG.TXT", tms},
      {"AUTOSCHODULE.DAT", schedule},
      {"LIMITAMOUNT.DAT", limit},
      {"CARDMENUE.DAT", std::string("\0\0\0\0\1", 5)},
  };
  for (const auto& [name, bytes] : files) EXPECT_EQ(apptest::dataFile(name), bytes) << name;
  EXPECT_FALSE(exists("MERCHANTCFG.DAT"));

  // The live copies are the files' records.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sGVar.terminal), 16), term);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sGVar.tranConn), 332), defaultTranLink());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sGVar.changeTermConn), 128), change);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sGVar.tmsConn), 256), tms);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sGVar.schedule), 16), schedule);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sGVar.limitAmount), 26), limit);

  // A second load only reads: nothing is rewritten with a new time.
  apptest::setClock("20261213", "100000");
  EXPECT_EQ(FirstTimeTerminalLoad(), 1);
  EXPECT_EQ(apptest::dataFile("AUTOSCHODULE.DAT"), schedule);
}

TEST_F(FirstLoad, TransactionLinkWithoutAddressOrPortTakesTheDefaults) {
  std::string stored(332, '\0');
  put(stored, 0, "myapn");
  putLink(stored, 104, "", 0, 0, 4);
  std::ofstream("data/CONNCONFIG.TXT", std::ios::binary) << stored;
  FirstTimeTerminalLoad();
  std::string expected = stored;
  putLink(expected, 104, "127.000.000.001", 0, 17777, 4);
  EXPECT_EQ(apptest::dataFile("CONNCONFIG.TXT"), expected);
  EXPECT_EQ(sGVar.tranConn.link.head.byMedium, 4);
}

TEST_F(FirstLoad, EmptyFileCountsAsMissingAndPresentOnesAreKept) {
  std::ofstream("data/CONNCONFIG.TXT", std::ios::binary);  // zero bytes
  std::string term(16, '\0');
  term[4] = 1;
  putLe(term, 12, 0, 2);
  std::ofstream("data/TERMCONFIG.DAT", std::ios::binary) << term;
  std::ofstream("data/CARDMENUE.DAT", std::ios::binary) << std::string("\1\1\1\1\0", 5);
  FirstTimeTerminalLoad();
  EXPECT_EQ(apptest::dataFile("CONNCONFIG.TXT"), defaultTranLink());
  EXPECT_EQ(apptest::dataFile("TERMCONFIG.DAT"), term);
  EXPECT_EQ(sGVar.terminal.byMerchantCopy, 1);
  EXPECT_EQ(apptest::dataFile("CARDMENUE.DAT"), std::string("\1\1\1\1\0", 5));
}

TEST_F(FirstLoad, CardMenuFileThatCannotBeMadeHoldsNothingElseBack) {
  // The card-menu file is written through a temporary file; a folder in its
  // place makes the write fail.
  ASSERT_EQ(std::system("mkdir -p data/CARDMENUE.DAT.tmp"), 0);
  ASSERT_EQ(std::system("mkdir -p sys/devices/platform/keypad && echo 1 > sys/devices/platform/keypad/buzzer_keypad_enable"), 0);
  EXPECT_EQ(FirstTimeTerminalLoad(), 0);
  EXPECT_FALSE(exists("CARDMENUE.DAT"));
  // The key tone was still set (off, as the default terminal record says).
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream("sys/devices/platform/keypad/buzzer_keypad_enable").rdbuf()), {}).substr(0, 1), "0");
  EXPECT_TRUE(exists("TRNLOG.DAT"));  // and the ring files prepared
}

// A connection record that cannot be written is reported as a write error,
// whichever of the three links it is.
TEST_F(FirstLoad, ConnectionRecordThatCannotBeWrittenIsReported) {
  for (const char* name : {"CONNCONFIG.TXT", "CHANGETERMCONNCONFIG.TXT", "TMSCONNCONFIG.TXT"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string("data/") + name, blocker = file + ".tmp";
    std::remove(file.c_str());  // a present record is only read
    ASSERT_EQ(std::system(("mkdir -p " + blocker).c_str()), 0);
    apptest::seen().boxes.clear();
    FirstTimeTerminalLoad();
    EXPECT_FALSE(exists(name));
    EXPECT_NE(std::find(apptest::seen().boxes.begin(), apptest::seen().boxes.end(), UI_BOX_TERMINAL_INFO_UPDATE_ERROR),
              apptest::seen().boxes.end());
    ASSERT_EQ(std::system(("rmdir " + blocker).c_str()), 0);
  }
}

// A stored reversal, laid out by its offsets: kind, message type, time,
// date, processing code, a 40-byte enciphered track and its length, amount,
// terminal id, STAN and NII.
std::string storedReversal() {
  std::string r(128, '\0');
  r[0] = 5;
  put(r, 1, "0200");
  put(r, 19, "093015");
  put(r, 26, "1212");
  put(r, 31, "000000");
  put(r, 43, std::string(40, '\x5A'));
  putLe(r, 84, 40, 4);
  put(r, 88, "1250000");
  put(r, 101, "12345678");
  put(r, 110, "000124");
  put(r, 124, "001");
  return r;
}

// How often the box of a transaction log that cannot take a record was drawn.
size_t logDamagedBoxes() {
  size_t n = 0;
  for (const auto& d : uitest::drawnTexts()) n += d.text == "فايل تراکنش ها آسيب ديده است";
  return n;
}

size_t count(const std::vector<int>& boxes, int id) {
  return static_cast<size_t>(std::count(boxes.begin(), boxes.end(), id));
}

// A damaged stored reversal or advice is logged once at start, with what is
// wrong with it, and met with the message of a stored record that cannot be
// read, at start and at every card transaction it holds back; the file is
// kept and nothing is built from it.
TEST_F(FirstLoad, DamagedStoredReversalIsLoggedAndShown) {
  const std::string whole = storedReversal();
  std::string kind = whole;
  kind[0] = static_cast<char>(0xFF);
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"cut short", whole.substr(0, 100)},
      {"kind 255", kind},
      {"kind 0", std::string(128, '\0')},
  };
  const char* const kLine = "ONADVICE.DAT: the stored reversal or advice is damaged";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream("data/ONADVICE.DAT", std::ios::binary | std::ios::trunc) << c.bytes;
    const size_t logged = testsupport::dayLogCount(kLine);
    apptest::seen().boxes.clear();
    FirstTimeTerminalLoad();
    EXPECT_EQ(count(apptest::seen().boxes, UI_BOX_TERMINAL_INFO_READ_ERROR), 1u);
    EXPECT_EQ(testsupport::dayLogCount(kLine), logged + 1);
    EXPECT_NE(testsupport::dayLogText().find(c.why), std::string::npos) << testsupport::dayLogText();

    // The swipe's first step: the stored message cannot go, so neither can
    // the transaction; no serial number is taken for it.
    const uint32_t serial = sGVar.terminal.dwTrnSerial;
    apptest::seen().boxes.clear();
    EXPECT_EQ(onlineSrvTrnSendSafTransactions(1), 0);
    EXPECT_EQ(apptest::seen().boxes, std::vector<int>{UI_BOX_TERMINAL_INFO_READ_ERROR});
    EXPECT_EQ(uint32_t{sGVar.terminal.dwTrnSerial}, serial);
    EXPECT_EQ(apptest::dataFile("ONADVICE.DAT"), c.bytes);
    EXPECT_EQ(testsupport::dayLogCount(kLine), logged + 1);
  }
  // A whole one is neither logged nor shown.
  std::ofstream("data/ONADVICE.DAT", std::ios::binary | std::ios::trunc) << whole;
  const size_t logged = testsupport::dayLogCount(kLine);
  apptest::seen().boxes.clear();
  FirstTimeTerminalLoad();
  EXPECT_EQ(count(apptest::seen().boxes, UI_BOX_TERMINAL_INFO_READ_ERROR), 0u);
  EXPECT_EQ(testsupport::dayLogCount(kLine), logged);
  AdviceRecord rec{};
  EXPECT_EQ(onlineSrvTrnGetAdviceTrnInfo(&rec), 1);
  EXPECT_EQ(rec.byKind, 5);
}

void putData(const char* name, const std::string& bytes) {
  std::ofstream(std::string("data/") + name, std::ios::binary | std::ios::trunc) << bytes;
}

// A full transaction log whose last-written offset names no slot: start-up
// names the newest record again when the records tell it (serial numbers,
// dates and times one after the other from slot 0, the newest in slot 999),
// and says that no card transaction can go when they do not (all alike).
TEST_F(FirstLoad, FullLogWhoseNewestCannotBeToldIsShownAtStart) {
  for (const bool dated : {true, false}) {
    SCOPED_TRACE(dated ? "records in order" : "records alike");
    std::string log(12 + 1000 * sizeof(TrnLogRecord), '\0');
    const RecFileHeader h{1000, 260, 0xFFFFFFFFu};
    std::memcpy(&log[0], &h, sizeof h);
    for (uint32_t slot = 0; dated && slot < 1000; ++slot) {
      TrnLogRecord r{};
      r.dwStan = 100 + slot;
      std::snprintf(r.szDate, sizeof r.szDate, "20261211");
      std::snprintf(r.szTime, sizeof r.szTime, "%02u%02u00", 6 + slot / 60, slot % 60);
      std::memcpy(&log[12 + slot * sizeof r], &r, sizeof r);
    }
    putData("TRNLOG.DAT", log);
    const size_t before = logDamagedBoxes();
    FirstTimeTerminalLoad();
    EXPECT_EQ(logDamagedBoxes() - before, dated ? 0u : 1u);
    RecFileHeader now{};
    ASSERT_EQ(cFile_GetFileHeader("TRNLOG.DAT", &now), 1);
    EXPECT_EQ(now.dwLastOffset, dated ? 12 + 999 * 260u : 0xFFFFFFFFu);
  }
  EXPECT_NE(testsupport::dayLogText().find("TRNLOG.DAT cannot take a record"), std::string::npos)
      << testsupport::dayLogText();
}

// A replacement cut short leaves "<record>.tmp" beside the record; the load
// removes those before it reads anything, and nothing else, and the day log
// (kept at the terminal's level, errors only) names each one removed.
TEST_F(FirstLoad, TemporaryFilesOfCutReplacementsAreRemoved) {
  const char* const leftovers[] = {"DATAUNSUCC.DAT.tmp", "ONADVICE.DAT.tmp", "gvar.dat.tmp", "settings.ini.tmp"};
  for (const char* name : leftovers) putData(name, "half a record");
  putData("ONADVICE.DAT", storedReversal());
  putData(".tmp", "no record's");
  putData("NOTES.tmpx", "kept");
  ASSERT_EQ(std::system("mkdir -p data/TERMPIN.TXT.tmp"), 0);  // not a file
  EXPECT_EQ(FirstTimeTerminalLoad(), 1);
  for (const char* name : leftovers) {
    EXPECT_FALSE(exists(name)) << name;
    EXPECT_EQ(testsupport::dayLogCount(std::string("/") + name + ": left by a replacement a power cut stopped; removed"),
              1u)
        << name << " in\n"
        << testsupport::dayLogText();
  }
  EXPECT_EQ(testsupport::dayLogCount("NOTES.tmpx"), 0u);
  EXPECT_EQ(apptest::dataFile("ONADVICE.DAT"), storedReversal());
  EXPECT_TRUE(exists(".tmp"));
  EXPECT_TRUE(exists("NOTES.tmpx"));
  EXPECT_TRUE(exists("TERMPIN.TXT.tmp"));
}

// The records' journal of an earlier build holds changes this build cannot
// play back: the terminal reads nothing, touches nothing and says why. An
// empty journal holds none and goes.
TEST_F(FirstLoad, RecordsJournalOfAnEarlierBuildStopsTheLoad) {
  putData("steps.jnl", "STJ1 a batch");
  putData("ONADVICE.DAT", storedReversal());
  putData("DATAUNSUCC.DAT.tmp", "half a record");
  const auto before = apptest::dataFiles();
  EXPECT_EQ(FirstTimeTerminalLoad(), -1);
  EXPECT_EQ(apptest::dataFiles(), before);
  EXPECT_NE(testsupport::dayLogText().find("steps.jnl holds 12 bytes of the records' journal of an earlier build"),
            std::string::npos)
      << testsupport::dayLogText();
  std::string shown;
  for (const auto& t : uitest::screenTexts()) shown += t.text + "\n";
  for (const char* line : {"سوابق از نسخه قبلي است", "پوشه ترمينال را از نو بسازيد", "scripts/run --fresh"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << " in\n" << shown;

  putData("steps.jnl", "");
  EXPECT_EQ(FirstTimeTerminalLoad(), 1);
  EXPECT_FALSE(exists("steps.jnl"));
  EXPECT_TRUE(exists("TERMCONFIG.DAT"));
}

TEST_F(FirstLoad, KeysInjectedFlagOnlyAfterBothKeysLoaded) {
  FirstTimeTerminalLoad();
  sim::fault::set("OsPedWriteKey", -1, 1);
  EXPECT_EQ(injectZarvKey(), 0);
  EXPECT_EQ(apptest::dataFile("TERMCONFIG.DAT")[7], 0);
  EXPECT_EQ(sGVar.terminal.byKeysInjected, 0);
  sim::fault::clear();
  EXPECT_EQ(injectZarvKey(), 1);
  EXPECT_EQ(apptest::dataFile("TERMCONFIG.DAT")[7], 1);
  EXPECT_EQ(sGVar.terminal.byKeysInjected, 1);
}

}  // namespace
