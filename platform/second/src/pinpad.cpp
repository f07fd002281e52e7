// PIN pad of the second platform's GUI library, simulated: the PIN comes
// from a file the test or the operator writes, and is handed over enciphered
// under the PIN pad key kept in "data\sysCfg.ini" ([security]
// pinpad_des_key), the same setting the application library reads.
#include <mbedtls/platform_util.h>
#include <cstring>
#include <fstream>
#include <string>

#include "osl_pub.h"
#include "second_pinpad.h"
#include "sim/sim.h"

namespace {

bool hex16(const char* text, unsigned char* out) {
  if (std::strlen(text) != 32) return false;
  for (int i = 0; i < 16; i++) {
    unsigned v = 0;
    for (int k = 0; k < 2; k++) {
      char c = text[2 * i + k];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    out[i] = static_cast<unsigned char>(v);
  }
  return true;
}

}  // namespace

extern "C" int xgui_key_pin_data(unsigned char out32[32]) {
  SIM_FAULT_RETURN("xgui_key_pin_data");
  if (!out32) return -1;
  std::ifstream in(sim::resolve("/sim/pinpad_pin"));
  std::string pin;
  if (!in || !std::getline(in, pin) || pin.empty() || pin.size() > 31) return -1;
  char key_text[40] = {0};
  read_profile_string("security", "pinpad_des_key", key_text, sizeof key_text, "5a0e93c1d74f28b6e3195ac07d2bf468",
                      "data\\sysCfg.ini");
  unsigned char key[16];
  if (!hex16(key_text, key)) return -1;
  unsigned char clear[32] = {0};
  std::memcpy(clear, pin.data(), pin.size());
  int r = RunDes(0, 0, clear, out32, 32, key, 16);
  mbedtls_platform_zeroize(clear, sizeof clear);
  mbedtls_platform_zeroize(key, sizeof key);
  return r;
}
