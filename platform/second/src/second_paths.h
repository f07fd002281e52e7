// Maps the second platform's file names to host paths under the sim root.
#pragma once
#include <string>

namespace second {
// "xxxx\a.dat" -> <root>/xxxx/a.dat (likewise "data\" and "appm\"); other
// names go through sim::resolve.
std::string host_path(const char* platform_path);
}  // namespace second
