// An application that defines a function of the same name as one of
// libtamrix's own: the application's calls reach its function, while the
// library's internal calls still reach the library's.
#include <gtest/gtest.h>

#include <cstring>

#include "tamrix.h"

// Same name and signature as the library's unpacker, different behaviour.
extern "C" int Ex_Str_HexToAsc(const unsigned char*, int nNibbles, int, char* out) {
  std::memset(out, '?', static_cast<size_t>(nNibbles));
  out[nNibbles] = 0;
  return 0;
}

namespace {

TEST(TamrixBinding, LibraryKeepsItsOwnFunctionBesideTheApplications) {
  const unsigned char bcd[] = {0x01, 0x23};
  char mine[8] = {0};
  Ex_Str_HexToAsc(bcd, 4, 0, mine);
  EXPECT_STREQ(mine, "????");  // the application's own

  // BCD2ASC unpacks through the library's Ex_Str_HexToAsc.
  char lib[8] = {0};
  EXPECT_EQ(BCD2ASC(lib, bcd, 3, 1), 0);
  EXPECT_STREQ(lib, "123");
}

}  // namespace
