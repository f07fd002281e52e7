// Supervisor password and terminal PIN: answers, attempt counters, the
// 15-minute lock on the virtual clock (across midnight and a restart), and
// the PIN change and reset. The stored files are checked byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "app.h"
#include "app_clock.h"
#include "app_fakes.h"
#include "dates.h"
#include "osal.h"
#include "ui_env.h"

namespace {

using apptest::kCancel;
using apptest::script;
using apptest::seen;

constexpr int kWrong = 71, kLocked = 79, kReadError = 2, kDiffer = 108, kChanged = 80, kReset = 82;

// The 22-byte access record, laid out by hand: PIN text (5), wrong-entry
// count (1), lock date text (9), lock time text (7).
std::string pinRecord(const std::string& pin, int count, const std::string& date, const std::string& time) {
  std::string r(22, '\0');
  r.replace(0, pin.size(), pin);
  r[5] = static_cast<char>(count);
  r.replace(6, date.size(), date);
  r.replace(15, time.size(), time);
  return r;
}

class AccessCodes : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
  }
};

TEST_F(AccessCodes, SupervisorPasswordComesFromTheSettingsFile) {
  struct Case {
    const char* settingsLine;  // nullptr: file created with its defaults
    const char* entry;
    int result;
  };
  const Case cases[] = {
      {nullptr, "4812", 1},
      {nullptr, "4813", 0},
      {"supervisor_password = 2468", "2468", 1},
      {"supervisor_password = 2468", "4812", 0},
  };
  for (const Case& c : cases) {
    std::remove("data/settings.ini");
    std::remove("data/SWSVPIN.DAT");
    if (c.settingsLine) {
      std::system("mkdir -p data");
      std::ofstream("data/settings.ini") << "[access]\n" << c.settingsLine << "\n";
    }
    script().passwords = {c.entry};
    EXPECT_EQ(peCheckSupervisorPassword(1), c.result) << c.entry;
    EXPECT_EQ(apptest::dataFile("SWSVPIN.DAT").size(), 22u);
  }
}

TEST_F(AccessCodes, FiveWrongSupervisorEntriesLockForFifteenMinutes) {
  for (int i = 0; i < 5; ++i) {
    apptest::reset();
    script().passwords = {"1111"};
    EXPECT_EQ(peCheckSupervisorPassword(1), 0);
    EXPECT_EQ(seen().passwords, std::vector<std::string>{apptest::attemptsLine(5 - i)});
    EXPECT_EQ(seen().boxes, std::vector<int>{kWrong});
  }
  EXPECT_EQ(apptest::dataFile("SWSVPIN.DAT"), pinRecord("", 5, "20261212", "121500"));

  // Locked: the box comes without the entry page, even for the right password.
  for (const char* t : {"120001", "121459"}) {
    apptest::reset();
    apptest::setClock("20261212", t);
    script().passwords = {"4812"};
    EXPECT_EQ(peCheckSupervisorPassword(1), 0) << t;
    EXPECT_TRUE(seen().passwords.empty()) << t;
    EXPECT_EQ(seen().boxes, std::vector<int>{kLocked}) << t;
  }
  apptest::reset();
  apptest::setClock("20261212", "121500");
  script().passwords = {"4812"};
  EXPECT_EQ(peCheckSupervisorPassword(1), 1);
  EXPECT_EQ(seen().passwords, std::vector<std::string>{apptest::attemptsLine(5)});
  EXPECT_EQ(static_cast<int>(apptest::dataFile("SWSVPIN.DAT")[5]), 0);
}

TEST_F(AccessCodes, LockEndingAfterMidnightHoldsUntilTheNextDay) {
  // Two wrong PINs earlier, the third at 23:50: the lock ends at 00:05 of the
  // next day (not at 00:05 of the same day, which would already be past).
  std::ofstream("data/TERMPIN.TXT", std::ios::binary) << pinRecord("9090", 2, "20261212", "234000");
  apptest::setClock("20261212", "235000");
  script().passwords = {"1234"};
  EXPECT_EQ(checkTerminalPin(), 0);
  EXPECT_EQ(apptest::dataFile("TERMPIN.TXT"), pinRecord("9090", 3, "20261213", "000500"));

  struct Case {
    const char* date;
    const char* time;
    bool locked;
  };
  for (const Case& c : {Case{"20261212", "235959", true}, Case{"20261213", "000459", true},
                        Case{"20261213", "000500", false}}) {
    apptest::reset();
    apptest::setClock(c.date, c.time);
    script().passwords = {"9090"};
    EXPECT_EQ(checkTerminalPin(), c.locked ? 0 : 1) << c.date << c.time;
    EXPECT_EQ(seen().boxes, c.locked ? std::vector<int>{kLocked} : std::vector<int>{}) << c.date << c.time;
  }
}

TEST_F(AccessCodes, CountsAndLocksSurviveARestart) {
  // The files of an earlier run: nothing but them carries the state over.
  std::ofstream("data/SWSVPIN.DAT", std::ios::binary) << pinRecord("", 5, "20261212", "121000");
  std::ofstream("data/TERMPIN.TXT", std::ios::binary) << pinRecord("4321", 1, "20261212", "113000");
  EXPECT_EQ(peCheckSupervisorPassword(1), 0);
  EXPECT_EQ(seen().boxes, std::vector<int>{kLocked});

  apptest::reset();
  script().passwords = {"4321"};
  EXPECT_EQ(checkTerminalPin(), 1);
  EXPECT_EQ(seen().passwords, std::vector<std::string>{apptest::attemptsLine(2)});
  EXPECT_EQ(apptest::dataFile("TERMPIN.TXT"), pinRecord("4321", 0, "20261212", "113000"));
}

TEST_F(AccessCodes, TerminalPinIsCreatedWithTheDefaultAndAsksUntilTheLimit) {
  script().passwords = {"9090"};
  EXPECT_EQ(checkTerminalPin(), 1);
  EXPECT_EQ(apptest::dataFile("TERMPIN.TXT"), pinRecord("9090", 0, "", ""));

  apptest::reset();
  script().passwords = {"0000", "1111", "2222", "9090"};
  EXPECT_EQ(checkTerminalPin(), 0);
  EXPECT_EQ(seen().passwords, (std::vector<std::string>{apptest::attemptsLine(3), apptest::attemptsLine(2),
                                                        apptest::attemptsLine(1)}));
  EXPECT_EQ(seen().boxes, (std::vector<int>{kWrong, kWrong, kWrong, kLocked}));
  EXPECT_EQ(script().passwords.size(), 1u);
}

TEST_F(AccessCodes, CancelledOrTimedOutEntryIsNotCounted) {
  script().passwords = {kCancel};
  EXPECT_EQ(checkTerminalPin(), 0);
  EXPECT_EQ(peCheckSupervisorPassword(1), 0);  // no entry scripted: the page times out
  EXPECT_EQ(static_cast<int>(apptest::dataFile("TERMPIN.TXT")[5]), 0);
  EXPECT_EQ(static_cast<int>(apptest::dataFile("SWSVPIN.DAT")[5]), 0);
  EXPECT_TRUE(seen().boxes.empty());
}

TEST_F(AccessCodes, UnreadableAccessFileRefuses) {
  std::system("mkdir -p data/TERMPIN.TXT data/SWSVPIN.DAT");  // present, but cannot be read as files
  std::ofstream("data/TERMPIN.TXT/x") << "x";
  std::ofstream("data/SWSVPIN.DAT/x") << "x";
  EXPECT_EQ(checkTerminalPin(), 0);
  EXPECT_EQ(peCheckSupervisorPassword(1), 0);
  EXPECT_TRUE(seen().passwords.empty());
  EXPECT_EQ(seen().boxes, (std::vector<int>{kReadError, kWrong}));
}

TEST_F(AccessCodes, ChangeAndResetTerminalPin) {
  std::ofstream("data/TERMPIN.TXT", std::ios::binary) << pinRecord("9090", 2, "20261212", "113000");
  script().passwords = {"1357", "1358"};
  EXPECT_EQ(changeTerminalPin(), 0);
  EXPECT_EQ(seen().boxes, std::vector<int>{kDiffer});
  EXPECT_EQ(apptest::dataFile("TERMPIN.TXT"), pinRecord("9090", 2, "20261212", "113000"));

  apptest::reset();
  script().passwords = {"1357", kCancel};
  EXPECT_EQ(changeTerminalPin(), 0);
  EXPECT_EQ(apptest::dataFile("TERMPIN.TXT"), pinRecord("9090", 2, "20261212", "113000"));

  apptest::reset();
  script().passwords = {"1357", "1357"};
  EXPECT_EQ(changeTerminalPin(), 1);
  EXPECT_EQ(seen().boxes, std::vector<int>{kChanged});
  EXPECT_EQ(apptest::dataFile("TERMPIN.TXT"), pinRecord("1357", 0, "", ""));

  apptest::reset();
  resetTerminalPin();
  EXPECT_EQ(seen().boxes, std::vector<int>{kReset});
  EXPECT_EQ(apptest::dataFile("TERMPIN.TXT"), pinRecord("9090", 0, "", ""));
}

TEST_F(AccessCodes, ManagerPasswordIsFiveDigitsOfTheDayAndTheTerminal) {
  auto pass = [](const char* serial, const char* date) {
    OsRegSetValue("ro.fac.sn", serial);
    apptest::setClock(date, "090000");
    char out[6] = {};
    GetDynamicManagerPass(out);
    return std::string(out);
  };
  const std::string a = pass("N4X800000012", "20261212");
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(pass("N4X800000012", "20261212"), a);
  apptest::setClock("20261212", "235959");
  char late[6] = {};
  EXPECT_EQ(std::string(GetDynamicManagerPass(late)), a);  // the whole day
  EXPECT_NE(pass("N4X800000012", "20261213"), a);
  EXPECT_NE(pass("N4X800000047", "20261212"), a);

  pass("N4X800000012", "20261212");
  script().passwords = {a};
  EXPECT_EQ(peCheckSupervisorPassword(0), 1);
  apptest::reset();
  script().passwords = {"4812"};
  EXPECT_EQ(peCheckSupervisorPassword(0), 0);
}

// A key setting that cannot be read gives no password at all: with an empty
// key the day's code would be the same on every terminal and anyone could
// work it out (here with the openssl library as that outsider).
TEST_F(AccessCodes, ManagerPasswordWithoutItsKeyMatchesNothing) {
  OsRegSetValue("ro.fac.sn", "N4X800000012");
  apptest::setClock("20261212", "090000");
  uint32_t jalali = 0;
  utlGregorianToJalali(20261212, &jalali);
  const std::string msg = std::to_string(jalali) + "|12|0|1";
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLen = 0;
  ASSERT_NE(HMAC(EVP_sha256(), "", 0, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), mac, &macLen),
            nullptr);
  std::string keyless;
  for (int i = 0; i < 5; ++i) keyless += static_cast<char>('0' + ((mac[2 * i] << 8) | mac[2 * i + 1]) % 10);

  for (const char* line : {"manager_pass_key =", "manager_pass_key = 6D3F0A9C27E45B18C0D2F7A6193E84BZ",
                           "manager_pass_key = 6D3"}) {
    SCOPED_TRACE(line);
    std::ofstream("data/settings.ini") << "[access]\n" << line << "\n";
    char out[6] = "x";
    EXPECT_STREQ(GetDynamicManagerPass(out), "");
    apptest::reset();
    std::remove("data/SWSVPIN.DAT");
    script().passwords = {keyless};
    EXPECT_EQ(peCheckSupervisorPassword(0), 0);
  }
}

}  // namespace

namespace {

TEST_F(AccessCodes, StoredAdviceDeleteCodeComesFromTheSettingsFile) {
  // Nothing stored: the right code answers 0, any other text not 0.
  EXPECT_EQ(checkDeleteSafData("730215"), 0);
  for (const char* wrong : {"730216", "73021", "7302150", ""}) EXPECT_NE(checkDeleteSafData(wrong), 0) << wrong;
  std::ofstream("data/settings.ini") << "[access]\nsaf_delete_code = 112233\n";
  EXPECT_NE(checkDeleteSafData("730215"), 0);
  EXPECT_EQ(checkDeleteSafData("112233"), 0);
}

}  // namespace
