// An application that defines a function of the same name as one of
// libemvflow's own: the application's calls reach its function, while the
// library's internal calls still reach the library's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "emvflow.h"

// Same name and signature as the library's version text, another text.
extern "C" void Emvapi_Version(char* out17) {
  if (out17) std::memcpy(out17, "APPLICATION-OWN!!", 17);
}

namespace {

TEST(EmvflowBinding, LibraryKeepsItsOwnFunctionBesideTheApplications) {
  char mine[18] = {0};
  Emvapi_Version(mine);
  EXPECT_STREQ(mine, "APPLICATION-OWN!!");

  // EMV_GetVersion ends with the library's own version text.
  const std::string text = EMV_GetVersion();
  EXPECT_NE(text.find("EMVAPI20240614ZQW"), std::string::npos) << text;
  EXPECT_EQ(text.find("APPLICATION-OWN"), std::string::npos) << text;
}

}  // namespace
