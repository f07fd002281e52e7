// A program of the second platform started with POSVANE_SIM_CTL=1 serves the
// control socket from its first page on: a key pressed there reaches the
// page's message loop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "sim/ctl.h"
#include "temp_root.h"
#include "xgui.h"

namespace {

TEST(SecondControlSocket, KeysPressedThereReachThePage) {
  testsupport::TempRoot temp;
  ASSERT_FALSE(temp.open("second-ctl", false).empty());
  ASSERT_EQ(setenv("POSVANE_SIM_CTL", "1", 1), 0);
  XguiMsg msg{};
  EXPECT_EQ(xgui_GetMessageWithTime(&msg, 0), 0);  // the first page starts the socket

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sim::ctl::socket_path().c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string lines = "key 5\nkey enter\n";
  ASSERT_EQ(::send(fd, lines.data(), lines.size(), 0), static_cast<ssize_t>(lines.size()));
  std::string replies;
  char buf[256];
  while (replies.find("ok\nok\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    replies.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);

  ASSERT_EQ(xgui_GetMessageWithTime(&msg, 2000), 1);
  EXPECT_EQ(msg.message, XGUI_MSG_KEY);
  EXPECT_EQ(msg.wparam, '5');
  ASSERT_EQ(xgui_GetMessageWithTime(&msg, 2000), 1);
  EXPECT_EQ(msg.wparam, XGUI_KEY_ENTER);
  temp.close();
}

}  // namespace
