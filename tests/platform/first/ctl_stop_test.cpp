// A program that serves the control socket ends while clients keep asking it
// for the screen: the serving thread must stop before the program's end
// frees what the commands read (the windows' texts, the list of clients).
// A sanitized build reports a use after free as a failed exit.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peer_process.h"
#include "temp_root.h"

namespace {
constexpr int kClients = 6;
// Stops in a row: before the serving thread was stopped first, about one stop
// in three of these failed under AddressSanitizer.
constexpr int kStops = 12;

std::vector<std::string> host_command() {
  std::vector<std::string> argv;
  std::istringstream prefix(POSVANE_RUN_PREFIX);
  for (std::string w; prefix >> w;) argv.push_back(w);
  argv.push_back(CTL_STOP_HOST);
  return argv;
}

int connect_to(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  timeval limit{20, 0};  // a bound on a hung program, not a measurement
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Asks for the screen over and over, a few commands at a time, until the
// program closes the connection; counts the replies it read.
void ask_for_the_screen(int fd, std::atomic<int>* replies) {
  static constexpr char kBurst[] = "screen\nscreen\nscreen\nscreen\n";
  char buf[8192];
  std::string got;
  while (::send(fd, kBurst, sizeof kBurst - 1, MSG_NOSIGNAL) > 0) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    for (size_t ok; (ok = got.find("\nok\n")) != std::string::npos; got.erase(0, ok + 4)) ++*replies;
  }
  ::close(fd);
}
}  // namespace

TEST(CtlStop, ClientsAskingForTheScreenWhileTheProgramEnds) {
  for (int stop = 0; stop < kStops; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    const std::string root = testsupport::make_temp_dir("posvane-ctl-stop");
    ASSERT_FALSE(root.empty());
    testsupport::ScopedEnv sim_root("POSVANE_SIM_ROOT", root.c_str());
    PeerProcess host;
    ASSERT_TRUE(host.start(host_command(), root + "/host.out"));
    ASSERT_FALSE(host.wait_for("ready", 30000, true).empty()) << host.output();
    const std::string socket = root + "/sim/ctl.sock";

    std::array<int, kClients> fds{};
    for (int& fd : fds) ASSERT_GE(fd = connect_to(socket), 0);
    std::array<std::atomic<int>, kClients> replies{};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) clients.emplace_back(ask_for_the_screen, fds[c], &replies[c]);
    // Every client is being served before the stop comes (the bound is for
    // a program that hangs).
    const auto served = [&] {
      return std::all_of(replies.begin(), replies.end(), [](const std::atomic<int>& r) { return r.load() > 0; });
    };
    for (int waited = 0; waited < 30000 && !served(); ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(served());
    EXPECT_EQ(::kill(host.pid(), SIGTERM), 0);
    const int code = host.wait_exit(30000);
    if (host.pid() > 0) ::kill(host.pid(), SIGKILL);  // hung: the clients end with it
    for (auto& t : clients) t.join();

    EXPECT_EQ(code, 0) << host.output();
    EXPECT_EQ(host.output().find("Sanitizer"), std::string::npos) << host.output();
    struct stat st {};
    EXPECT_NE(::stat(socket.c_str(), &st), 0) << "the socket file outlived the program";
    testsupport::remove_temp_dir(root);
  }
}
