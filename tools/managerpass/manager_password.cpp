// manager-password ROOT: prints today's five-digit manager password of the
// simulated terminal whose root is ROOT (its serial number, its settings and
// the simulated clock), as the terminal itself works it out. A test tool: a
// real terminal's password is never printed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app.h"
#include "settings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string settings = root + "/data/settings.ini";
  // The settings are only read: a root without them has no password yet.
  if (::access(settings.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "manager-password: %s cannot be read\n", settings.c_str());
    return 1;
  }
  if (::setenv("POSVANE_SIM_ROOT", root.c_str(), 1) != 0) return 1;
  SettingsSetPath(settings.c_str());
  char pass[8] = {};
  GetDynamicManagerPass(pass);
  if (std::strlen(pass) != 5) {
    std::fprintf(stderr, "manager-password: the terminal has no manager password (no key in its settings)\n");
    return 1;
  }
  std::printf("%s\n", pass);
  return 0;
}
