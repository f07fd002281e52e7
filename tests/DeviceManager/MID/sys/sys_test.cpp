// Start of the device layer, terminal information, timers, applications.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "../mid_fixture.h"
#include "../mid_test_support.h"
#include "cbinder.h"
#include "manager.h"
#include "osal.h"
#include "sys.h"
#include "sys_binder.h"
#include "ui.h"

namespace {

void set_mtime(const std::string& path, time_t t) {
  struct utimbuf ut {t, t};
  ASSERT_EQ(utime(path.c_str(), &ut), 0);
}

void write_appinfo(const std::string& root, const std::string& folder, const std::string& body) {
  std::string dir = root + "/data/appinfo/" + folder;
  ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream(dir + "/appinfo") << body;
}

class Sys : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    MidSysReset();
    MidBinderReset();
  }
  void TearDown() override {
    MidBinderReset();
    MidScrDestory();
    MidTest::TearDown();
  }
};

TEST_F(Sys, SystemInitRunsOnceAndComparesItsStartStamp) {
  write_appinfo(dir_, "POSVANE", "[app]\nid = posvane.id\nname = POS\nbin = posvane\nvender = team\nversion = 1.0\n");
  std::ofstream("posvane") << "program";
  set_mtime("posvane", 1700000000);

  const mode_t old_mask = ::umask(022);
  EXPECT_EQ(SystemInit(), 0);  // first start after installation
  ::umask(old_mask);
  EXPECT_EQ(midtest::slurp("SYSTEMINITDATA"), "1700000000");
  // The start stamp and the application information are the owner's only.
  struct stat st {};
  ASSERT_EQ(::stat("SYSTEMINITDATA", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_ + "/data/appinfo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  struct sigaction sa {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &sa), 0);
  EXPECT_EQ(sa.sa_handler, &OsSaveCrashReport);
  EXPECT_EQ(MidScrThreadsRunning(), 1);  // the devices were opened, the screen too
  for (int i = 0; i < 500 && !BinderStart(); ++i) usleep(10'000);  // the thread publishes
  EXPECT_EQ(BinderStart(), 1);  // the main application's service
  EXPECT_TRUE(midtest::exists("data"));

  // The second start of the process installs nothing again.
  signal(SIGSEGV, SIG_DFL);
  EXPECT_EQ(SystemInit(), 255);  // same program file as before
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &sa), 0);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);

  set_mtime("posvane", 1700000600);  // an update
  EXPECT_EQ(SystemInit(), 0);
  EXPECT_EQ(midtest::slurp("SYSTEMINITDATA"), "1700000600");
  EXPECT_EQ(SystemInit(), 255);
}

// A second main application on the same terminal finds the system service
// taken. It says so and ends with status 1 before it opens the screen or
// starts a thread: an exit while threads draw freed the screen under them.
TEST_F(Sys, SecondMainApplicationStopsBeforeItStartsAnything) {
  write_appinfo(dir_, "POSVANE", "[app]\nbin = posvane\n");
  std::ofstream("posvane") << "program";
  int token = 0;  // the first application's service, published in this process
  binder_state* first = binder_start(1);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(svcmgr_publish(first, BINDER_SERVICE_MANAGER, MID_BINDER_SERVICE, &token), 0);

  const std::string err = dir_ + "/second.err";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // Which thread ends the process, and whether status-bar threads draw.
    std::atexit([] {
      std::fprintf(stderr, "at exit: main thread %d, drawing threads %d\n", gettid() == getpid() ? 1 : 0,
                   MidScrThreadsRunning());
    });
    SystemInit();
    _exit(0);
  }
  int status = -1;
  for (int i = 0; i < 20000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(1000);
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the second application did not end";
  }
  binder_close(first);
  const std::string said = midtest::slurp(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << said;
  EXPECT_NE(said.find("another posvane is running on this terminal"), std::string::npos) << said;
  EXPECT_NE(said.find("at exit: main thread 1, drawing threads 0\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  EXPECT_NE(logs().find("another main application serves this terminal"), std::string::npos);
}

TEST_F(Sys, SystemInitFailuresGiveZero) {
  OsRegSetValue("sim.app.dir", "/data/app/OTHER");  // not the main application
  EXPECT_EQ(ChkIfPosvane(), 0);
  EXPECT_EQ(SystemInit(), 0);
  EXPECT_NE(logs().find("SystemInit: Failed to read app name"), std::string::npos);
  EXPECT_EQ(logs().find("This is main app"), std::string::npos);
  EXPECT_EQ(BinderStart(), 0);  // no service outside the main application

  write_appinfo(dir_, "OTHER", "[app]\nbin = missing\n");
  EXPECT_EQ(SystemInit(), 0);
  EXPECT_NE(logs().find("SystemInit: Failed to read app info"), std::string::npos);
}

TEST_F(Sys, TerminalInformationFollowsTheProperties) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> props;
    unsigned char caller0, caller19;
    unsigned char want[20];
  };
  const Case cases[] = {
      // Nothing set: fixed ones only; element 0 and the caller's bits of 19 kept.
      {{}, 77, 0x40, {77, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0x42}},
      {{{"ro.fac.mach", "j9m"},
        {"ro.fac.printer", "TP1"},
        {"ro.fac.modem", "M"},
        {"ro.fac.usb.host", "1"},
        {"ro.fac.usb.device", "2"},
        {"ro.fac.eth", "1"},
        {"ro.fac.radio", "RU509"},
        {"ro.fac.wifi", "0"},
        {"ro.fac.pcd", "PC"},
        {"ro.fac.touchscreen", "x"},
        {"ro.fac.bt", "y"},
        {"sim.sysver.15", ""}},
       0, 0,
       {25, 'T', 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0x0B}},
      {{{"ro.fac.mach", "W9H3"}, {"ro.fac.radio", "OTHER"}, {"ro.fac.printer", "Y"}},
       0, 0,
       {16, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0x02}},
  };
  for (const auto& c : cases) {
    for (const char* p : {"ro.fac.mach", "ro.fac.printer", "ro.fac.modem", "ro.fac.usb.host", "ro.fac.usb.device",
                          "ro.fac.eth", "ro.fac.radio", "ro.fac.wifi", "ro.fac.pcd", "ro.fac.touchscreen",
                          "ro.fac.bt"})
      OsRegSetValue(p, "");
    for (const auto& kv : c.props) OsRegSetValue(kv.first, kv.second);
    unsigned char info[20] = {};
    info[0] = c.caller0;
    info[19] = c.caller19;
    ASSERT_EQ(GetTermInfo(info), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(info[i], c.want[i]) << "element " << i;
  }
  EXPECT_EQ(GetTermInfo(nullptr), 0);
  EXPECT_NE(logs().find("GetTermInfo return:"), std::string::npos);
  EXPECT_EQ(MidModelCode("j7r"), 26);
}

// A line names its source file from the source tree's parent, as the
// terminal's own build does, and never the folder this build was made in.
TEST_F(Sys, LogLinesNameTheirSourceRelativeToTheSourceTree) {
  EXPECT_EQ(GetTermInfo(nullptr), 0);  // "P1 is null", an error line
  const std::string all = logs();
  EXPECT_NE(all.find("../src/DeviceManager/MID/sys.cpp("), std::string::npos) << all;
  EXPECT_EQ(all.find(POSVANE_SOURCE_DIR), std::string::npos) << all;
}

TEST_F(Sys, TimersCountTenthsAndIgnoreIdsOutsideTheTable) {
  sim::clock::set_virtual(true, 0);
  TimerSet(4, 70000);  // capped at 65535 units
  EXPECT_EQ(TimerCheck(4), 65535u);
  sim::clock::advance(6553400);
  EXPECT_EQ(TimerCheck(4), 1u);
  sim::clock::advance(150);
  EXPECT_EQ(TimerCheck(4), 0u);
  sim::clock::advance(1u << 31);  // far past: the signed difference stays negative
  EXPECT_EQ(TimerCheck(4), 0u);
  TimerSet(200, 10);  // no such timer: nothing is written
  EXPECT_EQ(TimerCheck(200), 0u);
  TimerSet(127, 5);
  EXPECT_EQ(TimerCheck(127), 5u);
}

TEST_F(Sys, SmallServicesMapThePlatform) {
  struct Case {
    const char* level;
    unsigned char want;
  };
  for (const Case& c : {Case{"0", 0}, Case{"6", 6}, Case{"7", 6}, Case{"8", 255}, Case{"-1", 255}}) {
    OsRegSetValue("sim.battery", c.level);
    EXPECT_EQ(BatteryCheck(), c.want) << c.level;
  }
  sim::fault::set("OsCheckBattery", -1001, 1);
  EXPECT_EQ(BatteryCheck(), 255);
  EXPECT_EQ(SysSleep(0), 3);
  OsRegSetValue("sim.nosleep", "1");
  EXPECT_EQ(SysSleep(0), -2);
  Beep();
  EXPECT_EQ(sim::events().back().detail, "tone=7 ms=500");
  char text[32];
  OsRegSetValue("ro.fac.sn", "SN1234567890123456789012345678901234");
  ReadSN(text);
  EXPECT_STREQ(text, "SN12345678901234567890123456789");  // 31 characters
  ReadSN(nullptr);
  EXPECT_EQ(GetMidVersion(text), 0);
  EXPECT_STREQ(text, "v2.1");
  EXPECT_EQ(GetMidVersion(nullptr), -1);
  EXPECT_EQ(ReadFontLib(), -1);
  EXPECT_NE(logs().find("ReadFontLib called, return -1"), std::string::npos);
#if !defined(POSVANE_DEBUG_SERVER) || defined(NDEBUG)
  EXPECT_EQ(start_debug(), -1);  // only debug builds start a debugger server
  EXPECT_NE(logs().find("start_debug: not in this build"), std::string::npos);
#endif
  Getbuffer("A\x01");
  EXPECT_NE(logs().find("\\x41\\x01"), std::string::npos);
}

TEST_F(Sys, ApplicationListAndInformation) {
  write_appinfo(dir_, "A", "[app]\nid = a.id\nname = Alpha\nbin = a\nvender = v\nversion = 2\n");
  write_appinfo(dir_, "POSVANE", "[app]\nid = p.id\nname = Pos\nbin = posvane\nvender = v\nversion = 1\n");
  write_appinfo(dir_, "B", "[app]\nid = b.id\nname = Beta\nbin = b\nvender = w\n");  // no version
  char names[MID_APP_MAX][256];
  ASSERT_EQ(MidAppList(names, MID_APP_MAX), 3);
  EXPECT_STREQ(names[0], "POSVANE");
  EXPECT_EQ((std::set<std::string>{names[1], names[2]}), (std::set<std::string>{"A", "B"}));

  AppInfo info{};
  ASSERT_EQ(MIDReadAppInfo(0, &info), 0);
  EXPECT_STREQ(info.AppId, "p.id");
  EXPECT_STREQ(info.BinName, "posvane");
  EXPECT_EQ(info.AppIndex, 0);
  const int b = std::strcmp(names[1], "B") == 0 ? 1 : 2;
  AppInfo binfo{};
  EXPECT_EQ(MIDReadAppInfo(static_cast<unsigned char>(b), &binfo), -1);
  EXPECT_STREQ(binfo.AppName, "Beta");  // read before the missing key
  EXPECT_STREQ(binfo.Vender, "w");
  EXPECT_NE(logs().find("iniparser_getstring return NULL, P2=app:version"), std::string::npos);
  EXPECT_EQ(MIDReadAppInfo(5, &info), -1);

  EXPECT_EQ(RunApp(24), -2);
  EXPECT_EQ(DoEvent(30, nullptr), -2);
  EXPECT_EQ(RunApp(7), -1);
  const int a = 3 - b;
  EXPECT_EQ(RunApp(static_cast<unsigned char>(a)), 0);
  EXPECT_EQ(DoEvent(static_cast<unsigned char>(a), nullptr), 0);
  std::vector<std::string> runs;
  for (const auto& e : sim::events())
    if (e.kind == "runapp") runs.push_back(e.detail);
  EXPECT_EQ(runs, (std::vector<std::string>{"a.id", "a.id /data/public/TAMRIX"}));
}
}  // namespace
