// Secrets (PINs, passwords, keys) are wiped with a call the optimiser keeps
// (OPENSSL_cleanse, mbedtls_platform_zeroize, the library's cleanse): a plain
// memset of a buffer that is not read again is removed at -O2. This scans
// the product and platform sources for memset(<secret>, 0, ...).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

TEST(SecretWipes, NoPlainMemsetClearsASecret) {
  namespace fs = std::filesystem;
  const std::regex plain_wipe(
      R"(memset\(\s*&?[A-Za-z_>.\-]*(pin|pass|pwd|key|secret|psk|Pin|Pass|Pwd|Key|Secret|Psk)[A-Za-z_0-9]*[^,]*,\s*0\s*,)");
  std::string found;
  int files = 0;
  for (const char* dir : {"src", "libtamrix/src", "libsecwire", "libemvflow", "platform"}) {
    const fs::path root = fs::path(POSVANE_SOURCE_DIR) / dir;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      ++files;
      std::ifstream in(e.path());
      int line_no = 0;
      for (std::string line; std::getline(in, line);) {
        ++line_no;
        if (std::regex_search(line, plain_wipe))
          found += e.path().string() + ":" + std::to_string(line_no) + ": " + line + "\n";
      }
    }
  }
  ASSERT_GT(files, 0);
  EXPECT_TRUE(found.empty()) << found;
}

}  // namespace
