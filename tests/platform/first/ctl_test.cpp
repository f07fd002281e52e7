/*
 * Drives the simulator's control socket from inside the test process. The fixture opens the screen
 * with a 40-pixel status bar and starts the control server, and each test connects as a client
 * over the Unix socket. talk() pumps the server itself, alternating serve_once with non-blocking
 * reads, so replies arrive without the test blocking. execute() runs the same commands directly
 * and returns the reply text without a socket. TearDown closes the client first, then stops the
 * server, then closes the screen.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "sim/ctl.h"
#include "sim/png.h"
#include "sim/screen.h"
#include "sim_root_fixture.h"
#include "xui.h"

namespace {
class Ctl : public SimRootTest {
 protected:
  void SetUp() override {
    SimRootTest::SetUp();
    // Empties the key queue so keys pressed by an earlier test cannot turn up in this test's
    // take() or keyfate.
    sim::keys::clear();
    char bar[] = "STATUSBAR=40";
    char* opts[] = {bar};
    ASSERT_EQ(XuiOpen(1, opts), 0);
    ASSERT_TRUE(sim::ctl::start());
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    // stop() runs before XuiClose so no command is served against a screen that has already been
    // closed.
    sim::ctl::stop();
    XuiClose();
    SimRootTest::TearDown();
  }
  void connect_client() {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = sim::ctl::socket_path();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  // Sends lines and serves until `replies` replies ("ok"/"error" lines) came back.
  std::string talk(const std::string& lines, int replies) {
    EXPECT_EQ(::send(fd_, lines.data(), lines.size(), 0), static_cast<ssize_t>(lines.size()));
    std::string got;
    // The wait is bounded at 200 passes of serve_once(10). got is rescanned from its start on
    // every pass, counting lines that are exactly "ok" or begin with "error", and stops once
    // `replies` of them are seen.
    for (int pass = 0; pass < 200; ++pass) {
      sim::ctl::serve_once(10);
      char buf[4096];
      ssize_t n;
      while ((n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(n));
      int count = 0;
      for (size_t at = 0; at < got.size();) {
        size_t nl = got.find('\n', at);
        if (nl == std::string::npos) break;
        std::string line = got.substr(at, nl - at);
        if (line == "ok" || line.compare(0, 5, "error") == 0) ++count;
        at = nl + 1;
      }
      if (count >= replies) break;
    }
    return got;
  }
  int fd_ = -1;
};
}  // namespace

TEST_F(Ctl, AnswersKeyScreenAndSnap) {
  struct stat st {};
  // The socket file sits under the simulator root and must be a socket readable and writable only
  // by its owner (mode 0600).
  ASSERT_EQ(::stat((root_ + "/sim/ctl.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  XuiFont* font = XuiCreateFont("./res/BYekan.ttf", 0, 0);
  ASSERT_NE(font, nullptr);
  XuiCanvasDrawText(XuiRootCanvas(), 10, 10, 24, font, 0, 0xFF000000, "Insert card");
  connect_client();
  // Five commands, five replies. "enter", "2" and "223" each queue a key. screen prints the drawn
  // text line, and snap prints the host path of the file it wrote; each reply is followed by its
  // ok.
  std::string reply = talk("key enter\nkey 2\nkey 223\nscreen\nsnap shot.png\n", 5);
  EXPECT_EQ(reply, "ok\nok\nok\nInsert card\nok\n" + root_ + "/sim/snap/shot.png\nok\n");

  int code;
  std::vector<int> keys;
  while (sim::keys::take(&code)) keys.push_back(code);
  EXPECT_EQ(keys, (std::vector<int>{28, 3, 223}));  // "2" names the digit key, code 3

  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(sim::png::read_argb(root_ + "/sim/snap/shot.png", &w, &h, &px));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 280);  // the 40-pixel status bar above the 320x240 page
  XuiDestroyFont(font);
}

TEST_F(Ctl, RejectsBadCommandsAndPathsAndTakesNewOnes) {
  connect_client();
  // Each rejected command yields one "error ..." line and no "ok", so the four replies are exactly
  // four error lines.
  std::string reply = talk("nonsense\nkey what\nsnap ../../etc/x.png\nsnap\n", 4);
  EXPECT_EQ(reply,
            "error unknown command\nerror unknown key\nerror plain file name expected\nerror file name missing\n");
  int swipes = 0;
  // A command added at run time is served at once. The handler's returned text goes out before the
  // "ok", and help lists it with its usage string.
  sim::ctl::add_command("swipe", "<track2>: swipe a card", [&](std::string_view args) {
    ++swipes;
    return std::string("swiped ") + std::string(args);
  });
  EXPECT_EQ(talk("swipe 6037\n", 1), "swiped 6037\nok\n");
  EXPECT_EQ(swipes, 1);
  EXPECT_NE(sim::ctl::execute("help").find("swipe <track2>"), std::string::npos);
}

TEST_F(Ctl, OverlongLineDropsTheClientAndStopEnds) {
  connect_client();
  // 5000 bytes with no newline make one overlong line. The server drops the client, which the
  // client sees as recv returning 0.
  std::string junk(5000, 'x');
  ::send(fd_, junk.data(), junk.size(), 0);
  char c;
  ssize_t got = -1;
  for (int pass = 0; pass < 100 && got != 0; ++pass) {
    sim::ctl::serve_once(10);
    got = ::recv(fd_, &c, 1, MSG_DONTWAIT);
  }
  EXPECT_EQ(got, 0);  // closed by the server
  // After request_stop, run() returns without serving. stop() removes the socket file, and any
  // later serve_once reports -1.
  sim::ctl::request_stop();
  sim::ctl::run();  // returns at once
  EXPECT_TRUE(sim::ctl::stop_requested());
  sim::ctl::stop();
  EXPECT_EQ(sim::ctl::serve_once(0), -1);
  struct stat st {};
  EXPECT_NE(::stat((root_ + "/sim/ctl.sock").c_str(), &st), 0);
}

// The end-to-end tests press a key again only when the page dropped it, not
// while it waits (it would be read twice).
TEST_F(Ctl, KeyFateFollowsTheNewestKeyPressed) {
  // keyfate reports on the newest key pressed: "waiting" while it is queued, "taken" once read,
  // "dropped" once cleared unread. Here "key 5" and "key 6" are queued; take() removes the older
  // one, so the newest is still waiting. wait() then reads it as code 7.
  int code = 0;
  EXPECT_EQ(sim::ctl::execute("key 5"), "ok\n");
  EXPECT_EQ(sim::ctl::execute("key 6"), "ok\n");
  EXPECT_EQ(sim::ctl::execute("keyfate"), "waiting\nok\n");
  ASSERT_TRUE(sim::keys::take(&code));
  EXPECT_EQ(sim::ctl::execute("keyfate"), "waiting\nok\n");  // the older key went
  ASSERT_TRUE(sim::keys::wait(&code, 0));
  EXPECT_EQ(code, 7);
  EXPECT_EQ(sim::ctl::execute("keyfate"), "taken\nok\n");
  EXPECT_EQ(sim::ctl::execute("key 7"), "ok\n");
  sim::keys::clear();
  EXPECT_EQ(sim::ctl::execute("keyfate"), "dropped\nok\n");
  sim::keys::clear();  // nothing left to drop: the fate stays
  EXPECT_EQ(sim::ctl::execute("keyfate"), "dropped\nok\n");
  EXPECT_EQ(sim::ctl::execute("key 8"), "ok\n");
  EXPECT_EQ(sim::ctl::execute("keyfate"), "waiting\nok\n");
}
