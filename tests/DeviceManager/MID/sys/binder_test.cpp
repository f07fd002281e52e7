// Binder service "MID.APP.SER": request codes and replies, the clients, and
// the allow-list of user ids for requests that change the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../mid_fixture.h"
#include "cbinder.h"
#include "osal.h"
#include "settings.h"
#include "sys_binder.h"

namespace {

bool has_event(const std::string& kind, const std::string& detail_part = "") {
  for (const auto& e : sim::events())
    if (e.kind == kind && e.detail.find(detail_part) != std::string::npos) return true;
  return false;
}

class Binder : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    MidBinderReset();
    sim::clock::set_virtual(true, 0);  // the 2-second pauses of restart cost nothing
    settings_ = dir_ + "/settings.ini";
    allow("self,0");
    ASSERT_EQ(MidBinderServiceStart(), 0);
    // The thread publishes the service; wait until a client finds it.
    for (int i = 0; i < 500 && !BinderStart(); ++i) usleep(10'000);
    ASSERT_EQ(BinderStart(), 1);
  }
  void TearDown() override {
    MidBinderReset();
    SettingsSetPath(nullptr);
    MidTest::TearDown();
  }
  void allow(const std::string& list) {
    std::ofstream(settings_) << "[binder]\nallowed_uids = " << list << "\n";
    SettingsSetPath(settings_.c_str());
  }
  // A raw request through the platform's binder, as any application sends it.
  struct Raw {
    binder_state* bs = binder_start(1);
    uint32_t target = 0;
    binder_io msg{}, reply{};
    unsigned data[1024];
    Raw() {
      target = svcmgr_lookup(bs, 0, MID_BINDER_SERVICE);
      bio_init(&msg, data, sizeof data, 4);
    }
    ~Raw() {
      binder_done(bs, &msg, &reply);
      binder_close(bs);
    }
    int call(uint32_t code) { return binder_call(bs, &msg, &reply, target, code); }
  };
  std::string settings_;
};

TEST_F(Binder, TestCodesEchoTheirInput) {
  {
    Raw r;
    bio_put_uint32(&r.msg, 4294967295u);
    bio_put_uint32(&r.msg, 2);
    ASSERT_EQ(r.call(1), 0);
    EXPECT_EQ(bio_get_uint32(&r.reply), 1u);  // modulo 2^32
  }
  {
    Raw r;
    bio_put_string8(&r.msg, "abc-xY1");
    ASSERT_EQ(r.call(2), 0);
    EXPECT_EQ(bio_get_uint32(&r.reply), 0u);
    EXPECT_STREQ(bio_get_string8(&r.reply, nullptr), "ABC-XY1");
  }
  {
    Raw r;
    const unsigned char bytes[] = {0, 1, 2, 0xFF, 0};
    bio_put_buffer(&r.msg, bytes, sizeof bytes);
    bio_put_uint32(&r.msg, 99);
    ASSERT_EQ(r.call(3), 0);
    EXPECT_EQ(bio_get_uint32(&r.reply), 0u);
    uint32_t len = 0;
    const void* back = bio_get_buffer(&r.reply, &len);
    ASSERT_EQ(len, sizeof bytes);
    EXPECT_EQ(std::memcmp(back, bytes, len), 0);
  }
  {
    // Code 5 writes into the caller's own descriptor.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    Raw r;
    bio_put_fd(&r.msg, p[1]);
    bio_put_buffer(&r.msg, "hello", 5);
    ASSERT_EQ(r.call(5), 0);
    EXPECT_EQ(bio_get_uint32(&r.reply), 5u);
    close(p[1]);
    char got[8] = {};
    EXPECT_EQ(read(p[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "hello");
    close(p[0]);
  }
  for (uint32_t code : {0u, 12u, 16u, 200u}) {
    Raw r;
    ASSERT_EQ(r.call(code), 0);
    EXPECT_EQ(r.reply.used, 0u) << "code " << code << " gets no reply items";
  }
  {
    Raw r;  // a missing string item gets no reply and a log line
    ASSERT_EQ(r.call(2), 0);
    EXPECT_EQ(r.reply.used, 0u);
    EXPECT_NE(logs().find("bio_get_string8 return NULL"), std::string::npos);
  }
  {
    Raw r;
    bio_put_string8(&r.msg, "nosuchif0");
    ASSERT_EQ(r.call(15), 0);
    EXPECT_EQ(static_cast<int32_t>(bio_get_uint32(&r.reply)), -1);
  }
  {
    Raw r;
    bio_put_uint32(&r.msg, 3);
    uint32_t before = OsGetTickCount();
    ASSERT_EQ(r.call(4), 0);
    EXPECT_EQ(bio_get_uint32(&r.reply), 0u);
    EXPECT_GE(OsGetTickCount() - before, 3000u);  // slept on the sim clock
  }
}

TEST_F(Binder, AllowedCallerChangesTheTerminalAndIsLogged) {
  const unsigned char when[8] = {0x26, 0x12, 0x08, 0x14, 0x03, 0x59, 0, 0};
  EXPECT_EQ(SetTime(when), 0);
  EXPECT_TRUE(has_event("settime", "2026-12-08 14:03:59"));

  mkdir("data", 0700);
  std::ofstream("data/shop.aip") << "package";
  EXPECT_EQ(FileToApp("shop.aip"), 0);  // a bare name is sent as ./data/<name>
  EXPECT_TRUE(has_event("install", "type=1 name= path=./data/shop.aip"));
  std::ofstream("data/p.ini") << "x";
  EXPECT_EQ(FileToParam("p.ini", "PARAM", 1), 0);
  EXPECT_TRUE(has_event("install", "type=2 name=./data/PARAM path=./data/p.ini"));
  EXPECT_EQ(FileToPuk(1, 2, "p.ini"), 0);
  EXPECT_TRUE(has_event("install", "type=4 name=uspuk0"));
  EXPECT_EQ(DelAppFile("OTHER"), 0);
  EXPECT_TRUE(has_event("uninstall", "type=1 name=./data/OTHER"));
  EXPECT_NE(FileToFont("missing.ttf"), 0);  // the platform's result passes through
  EXPECT_NE(logs().find("FileToFont return -1008"), std::string::npos);

  EXPECT_EQ(Reboot(), 0);
  EXPECT_TRUE(has_event("sync"));
  EXPECT_TRUE(has_event("reboot", "restart"));
  PowerOff();
  EXPECT_TRUE(has_event("poweroff"));
  EXPECT_NE(logs().find("binder request 7 from uid 0"), std::string::npos);
  EXPECT_NE(logs().find("accepted"), std::string::npos);

  // Bad arguments never reach the service.
  EXPECT_EQ(FileToParam("p.ini", "PARAM", 2), -1);
  EXPECT_EQ(FileToApp(nullptr), -1);
  EXPECT_EQ(SetTime(nullptr), 255);
  EXPECT_EQ(FileToMonitor("x"), -1);
  const unsigned char not_bcd[8] = {0x2A, 0x12, 0x08, 0x14, 0x03, 0x59, 0, 0};
  EXPECT_EQ(SetTime(not_bcd), 255);
}

TEST_F(Binder, CallerOffTheListIsRefusedAndLogged) {
  allow("12345");  // this test's own user (root) is not on the list
  sim::clear_events();
  const unsigned char when[8] = {0x26, 0x12, 0x08, 0x14, 0x03, 0x59, 0, 0};
  EXPECT_EQ(SetTime(when), 255);
  mkdir("data", 0700);
  std::ofstream("data/shop.aip") << "package";
  EXPECT_EQ(FileToApp("shop.aip"), BINDER_REFUSED);
  EXPECT_EQ(DelAppFile("OTHER"), BINDER_REFUSED);
  EXPECT_EQ(Reboot(), -1);
  PowerOff();
  for (const auto& e : sim::events())
    EXPECT_TRUE(e.kind != "settime" && e.kind != "install" && e.kind != "uninstall" && e.kind != "reboot" &&
                e.kind != "poweroff")
        << e.kind;
  const std::string log = logs();
  for (int code : {6, 9, 14, 7, 8})
    EXPECT_NE(log.find("binder request " + std::to_string(code) + " from uid 0"), std::string::npos) << code;
  EXPECT_NE(log.find("refused: uid not allowed"), std::string::npos);
  // Requests that change nothing are served to everyone.
  Raw r;
  bio_put_uint32(&r.msg, 40);
  bio_put_uint32(&r.msg, 2);
  ASSERT_EQ(r.call(1), 0);
  EXPECT_EQ(bio_get_uint32(&r.reply), 42u);
}

// The identity comes from the socket, not from anything the caller sends:
// another user's process is refused under the default list.
TEST_F(Binder, OtherUsersProcessIsRefusedByPeerCredentials) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(p[0]);
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    binder_state* bs = binder_start(1);
    uint32_t target = svcmgr_lookup(bs, 0, MID_BINDER_SERVICE);
    unsigned data[64];
    binder_io msg, reply;
    bio_init(&msg, data, sizeof data, 0);
    const unsigned char when[8] = {0x26, 0x01, 0x02, 0x03, 0x04, 0x05, 0, 0};
    bio_put_buffer(&msg, when, 8);
    if (binder_call(bs, &msg, &reply, target, 6) != 0) _exit(4);
    uint32_t v = bio_get_uint32(&reply);
    ssize_t n = write(p[1], &v, sizeof v);
    _exit(n == sizeof v ? 0 : 5);
  }
  close(p[1]);
  uint32_t v = 0;
  EXPECT_EQ(read(p[0], &v, sizeof v), static_cast<ssize_t>(sizeof v));
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(v, 255u);
  EXPECT_FALSE(has_event("settime"));
  EXPECT_NE(logs().find("binder request 6 from uid 65534"), std::string::npos);
}
}  // namespace
