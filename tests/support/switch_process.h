// The test switch (tools/switch) as a peer process on a loopback port it
// chose itself, with a control connection, and the PIN blocks it checks
// made by the openssl command (openssl_cmd.h).
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "openssl_cmd.h"
#include "temp_root.h"

extern char** environ;

namespace testsupport {

// A connection to 127.0.0.1:port whose reads give up after 20 s, so a
// broken peer fails the test instead of hanging it; -1 on failure.
inline int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

class SwitchProcess {
 public:
  // `program` is the switch (POSVANE_RUN_PREFIX goes before it); its
  // settings and log files live in `dir`.
  SwitchProcess(std::string program, std::string cards) : program_(std::move(program)), cards_(std::move(cards)) {}
  bool Start(const std::vector<std::string>& extra) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> argv = {program_, "--cards", cards_, "--settings", dir_ + "/settings.ini",
                                     "--log", dir_ + "/switch.log"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<std::string> full;
    std::istringstream words(POSVANE_RUN_PREFIX);
    for (std::string w; words >> w;) full.push_back(w);
    full.insert(full.end(), argv.begin(), argv.end());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ + "/switch.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (auto& a : full) args.push_back(a.data());
    args.push_back(nullptr);
    const int r = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (r != 0) {
      close(out[0]);
      return false;
    }
    // "port N" and "control N" come first; the program is ready then.
    FILE* f = fdopen(out[0], "r");
    const bool ok = f && std::fscanf(f, "port %d control %d", &port_, &control_) == 2;
    if (f) std::fclose(f);
    return ok;
  }
  ~SwitchProcess() { Stop(); }
  // Ends the program as Ctrl-C in scripts/run does.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  void set_dir(const std::string& d) { dir_ = d; }
  int port() const { return port_; }
  int control_port() const { return control_; }
  // One control command; the answer up to and including its "ok" or "error" line.
  std::string Control(const std::string& line) {
    int fd = ConnectLoopback(control_);
    if (fd < 0) return "";
    const std::string l = line + "\n";
    send(fd, l.data(), l.size(), MSG_NOSIGNAL);
    std::string out;
    char c;
    std::string last;
    while (recv(fd, &c, 1, 0) == 1) {
      out += c;
      if (c != '\n') {
        last += c;
        continue;
      }
      if (last == "ok" || last.rfind("error", 0) == 0) break;
      last.clear();
    }
    close(fd);
    return out;
  }
  std::string Log() const {
    std::ifstream in(dir_ + "/switch.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string program_, cards_, dir_;
  pid_t pid_ = -1;
  int port_ = 0, control_ = 0;
};

}  // namespace testsupport
