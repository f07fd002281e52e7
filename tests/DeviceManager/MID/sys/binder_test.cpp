// Binder service "MID.APP.SER": request codes and replies, the clients, the
// allow-list of user ids for requests that change the terminal or hold the
// service, and callers that try to stall it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

using Clock = std::chrono::steady_clock;
int ms_since(Clock::time_point t) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// A bare connection to a socket file (connect bounded to 5 s), -1 on failure.
int connect_unix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class Binder : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    MidBinderReset();
    sim::clock::set_virtual(true, 0);  // the 2-second pauses of restart cost nothing
    settings_ = dir_ + "/settings.ini";
    allow("self,0");
    start_service();
  }
  static void start_service() {
    ASSERT_EQ(MidBinderServiceStart(), 0);
    // The thread publishes the service; wait until a client finds it.
    for (int i = 0; i < 500 && !BinderStart(); ++i) usleep(10'000);
    ASSERT_EQ(BinderStart(), 1);
  }
  // Runs `body` in a child process as user 65534 and gives the child's pid;
  // its exit status is what `body` returns. The fork happens while the
  // service is stopped, so the child inherits no lock another thread held.
  template <typename Body>
  pid_t start_foreign(Body body) {
    if (chmod(dir_.c_str(), 0755) != 0) return -1;
    MidBinderReset();
    int go[2];
    if (pipe(go) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 1) _exit(2);
      if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
      _exit(body());
    }
    close(go[0]);
    start_service();
    if (write(go[1], "g", 1) != 1) ADD_FAILURE() << "child not started";
    close(go[1]);
    return child;
  }
  static int exit_status(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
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
  {
    Raw r;  // a sleep of about 49 days is cut to ten seconds
    bio_put_uint32(&r.msg, 4294967295u);
    uint32_t before = OsGetTickCount();
    ASSERT_EQ(r.call(4), 0);
    EXPECT_EQ(bio_get_uint32(&r.reply), 0u);
    EXPECT_EQ(OsGetTickCount() - before, 10000u);
    EXPECT_NE(logs().find("binder sleep of 4294967295 s cut to 10 s"), std::string::npos);
  }
}

// The serving thread waits for calls in long stretches; a stop wakes it, so
// the stop does not wait for the stretch to end, and the service answers
// again after a new start.
TEST_F(Binder, StopEndsTheServiceWithoutWaitingOutItsWait) {
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the thread is in its wait
    const auto t0 = std::chrono::steady_clock::now();
    MidBinderServiceStop();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(ms.count(), 1500) << "round " << round;
    start_service();
    Raw r;
    bio_put_uint32(&r.msg, 2);
    bio_put_uint32(&r.msg, round);
    ASSERT_EQ(r.call(1), 0);
    EXPECT_EQ(bio_get_uint32(&r.reply), 2u + round);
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
  {
    Raw r;  // no sleep: the sim clock stays
    bio_put_uint32(&r.msg, 5);
    uint32_t before = OsGetTickCount();
    ASSERT_EQ(r.call(4), 0);
    EXPECT_EQ(static_cast<int32_t>(bio_get_uint32(&r.reply)), BINDER_REFUSED);
    EXPECT_EQ(OsGetTickCount(), before);
  }
  {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    Raw r;  // nothing is written into the caller's descriptor
    bio_put_fd(&r.msg, p[1]);
    bio_put_buffer(&r.msg, "hello", 5);
    ASSERT_EQ(r.call(5), 0);
    EXPECT_EQ(static_cast<int32_t>(bio_get_uint32(&r.reply)), BINDER_REFUSED);
    close(p[1]);
    char got[8];
    EXPECT_EQ(read(p[0], got, sizeof got), 0);
    close(p[0]);
  }
  for (const auto& e : sim::events())
    EXPECT_TRUE(e.kind != "settime" && e.kind != "install" && e.kind != "uninstall" && e.kind != "reboot" &&
                e.kind != "poweroff")
        << e.kind;
  const std::string log = logs();
  for (int code : {6, 9, 14, 7, 8, 4, 5})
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
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t child = start_foreign([&] {
    close(p[0]);
    binder_state* bs = binder_start(1);
    uint32_t target = svcmgr_lookup(bs, 0, MID_BINDER_SERVICE);
    unsigned data[64];
    binder_io msg, reply;
    bio_init(&msg, data, sizeof data, 0);
    const unsigned char when[8] = {0x26, 0x01, 0x02, 0x03, 0x04, 0x05, 0, 0};
    bio_put_buffer(&msg, when, 8);
    if (binder_call(bs, &msg, &reply, target, 6) != 0) return 4;
    uint32_t v = bio_get_uint32(&reply);
    return write(p[1], &v, sizeof v) == sizeof v ? 0 : 5;
  });
  ASSERT_GT(child, 0);
  close(p[1]);
  uint32_t v = 0;
  EXPECT_EQ(read(p[0], &v, sizeof v), static_cast<ssize_t>(sizeof v));
  close(p[0]);
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(v, 255u);
  EXPECT_FALSE(has_event("settime"));
  EXPECT_NE(logs().find("binder request 6 from uid 65534"), std::string::npos);
}

// What the foreign caller below saw.
struct StallReport {
  uint32_t sleep_reply = 0, write_reply = 0;
  int32_t silent_closed_early = 0;  // of 40 silent connections, closed at once
  int32_t silent_closed = 0;        // closed in all
  int32_t drip_closed = 0;          // the dripping connection was dropped
  int32_t drip_bytes = 0;           // bytes it sent before that
};

// Another user's process asks for a long sleep, hands in a full pipe to be
// written, then opens one connection that sends a byte every 100 ms and 40
// that send nothing, and watches them (at most 5 s) until the service drops
// them. Writes 'S' to `out` once the stalls are in place, then the report.
int foreign_stalls(const std::string& socket_path, int frame_ms, int out) {
  StallReport rep;
  binder_state* bs = binder_start(1);
  uint32_t target = svcmgr_lookup(bs, 0, MID_BINDER_SERVICE);
  auto call = [&](uint32_t code, auto fill) -> uint32_t {
    unsigned data[64];
    binder_io msg, reply;
    bio_init(&msg, data, sizeof data, 4);
    fill(&msg);
    if (binder_call(bs, &msg, &reply, target, code) != 0) return 1;
    uint32_t v = bio_get_uint32(&reply);
    binder_done(bs, &msg, &reply);
    return v;
  };
  rep.sleep_reply = call(BINDER_REQ_SLEEP, [](binder_io* m) { bio_put_uint32(m, 4000000000u); });
  int full[2];
  if (pipe2(full, O_NONBLOCK) != 0) return 4;
  static const char junk[4096] = {};
  while (write(full[1], junk, sizeof junk) > 0) {
  }
  rep.write_reply = call(BINDER_REQ_WRITE_FD, [&](binder_io* m) {
    bio_put_fd(m, full[1]);
    bio_put_buffer(m, "x", 1);
  });

  const auto start = Clock::now();
  int drip = connect_unix(socket_path);
  std::vector<int> silent;
  for (int i = 0; i < 40; ++i) silent.push_back(connect_unix(socket_path));
  if (drip < 0 || write(out, "S", 1) != 1) return 5;
  std::vector<bool> open(silent.size(), true);
  auto last_drip = start - std::chrono::seconds(1);
  auto dropped = [](int fd) {
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  };
  while (ms_since(start) < 5000 && (!rep.drip_closed || rep.silent_closed < 40)) {
    if (!rep.drip_closed && ms_since(last_drip) >= 100) {
      last_drip = Clock::now();
      if (send(drip, "x", 1, MSG_NOSIGNAL) == 1)
        ++rep.drip_bytes;
      else
        rep.drip_closed = 1;
    }
    std::vector<pollfd> fds{{drip, POLLIN, 0}};
    for (int fd : silent) fds.push_back({fd, POLLIN, 0});
    poll(fds.data(), fds.size(), 20);
    if (!rep.drip_closed && fds[0].revents && dropped(drip)) rep.drip_closed = 1;
    for (size_t i = 0; i < silent.size(); ++i) {
      if (!open[i] || !fds[i + 1].revents || !dropped(silent[i])) continue;
      open[i] = false;
      ++rep.silent_closed;
      if (ms_since(start) < frame_ms / 2) ++rep.silent_closed_early;
    }
  }
  return write(out, &rep, sizeof rep) == sizeof rep ? 0 : 6;
}

// A stalling caller of another user delays nobody: meanwhile every call of
// an allowed caller is answered within a second. Its sleep and its write are
// refused, each connection gets a deadline for its whole request however it
// drips, and one user's silent connections beyond the few the service reads
// at once are closed at once.
TEST_F(Binder, ForeignCallerCannotStallTheService) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  constexpr int kFrameMs = 800;
  ASSERT_EQ(OsRegSetValue("sim.binder.frame_ms", std::to_string(kFrameMs).c_str()), 0);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const std::string socket_path = dir_ + "/sim/binder/" MID_BINDER_SERVICE;
  pid_t child = start_foreign([&] {
    close(p[0]);
    return foreign_stalls(socket_path, kFrameMs, p[1]);
  });
  ASSERT_GT(child, 0);
  close(p[1]);
  char started = 0;
  ASSERT_EQ(read(p[0], &started, 1), 1);
  int calls = 0;
  pollfd report{p[0], POLLIN, 0};
  for (const auto begin = Clock::now(); poll(&report, 1, 0) == 0 && ms_since(begin) < 8000;) {
    Raw r;
    bio_put_uint32(&r.msg, 40);
    bio_put_uint32(&r.msg, 2);
    const auto t0 = Clock::now();
    ASSERT_EQ(r.call(BINDER_REQ_ADD), 0);
    EXPECT_LT(ms_since(t0), 1000);
    EXPECT_EQ(bio_get_uint32(&r.reply), 42u);
    ++calls;
  }
  StallReport rep;
  EXPECT_EQ(read(p[0], &rep, sizeof rep), static_cast<ssize_t>(sizeof rep));
  close(p[0]);
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_GE(calls, 3);
  EXPECT_EQ(static_cast<int32_t>(rep.sleep_reply), BINDER_REFUSED);
  EXPECT_EQ(static_cast<int32_t>(rep.write_reply), BINDER_REFUSED);
  EXPECT_TRUE(rep.drip_closed);
  EXPECT_LT(rep.drip_bytes, 16) << "dropped by its deadline, before a whole header came";
  EXPECT_EQ(rep.silent_closed, 40);
  EXPECT_GE(rep.silent_closed_early, 33) << "8 places for one user, the dripping connection holds one";
  const std::string log = logs();
  EXPECT_NE(log.find("binder request 4 from uid 65534"), std::string::npos);
  EXPECT_NE(log.find("binder request 5 from uid 65534"), std::string::npos);
}

// A client call gives up when the service takes it and never answers.
TEST_F(Binder, ClientCallHasATimeOut) {
  MidBinderReset();
  const std::string path = dir_ + "/sim/binder/" MID_BINDER_SERVICE;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  ASSERT_EQ(OsRegSetValue("sim.binder.call_ms", "200"), 0);
  const unsigned char when[8] = {0x26, 0x12, 0x08, 0x14, 0x03, 0x59, 0, 0};
  const auto t0 = Clock::now();
  EXPECT_EQ(SetTime(when), 255);
  EXPECT_LT(ms_since(t0), 5000);
  EXPECT_NE(logs().find("binder_call call failed!"), std::string::npos);
  close(fd);
}
}  // namespace
