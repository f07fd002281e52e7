// Address texts as the switch or a damaged file may give them: padding must
// give a dotted quad of three-digit groups or leave the text alone, and
// removing the padding must give the same address back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cfg_services.h"
#include "conn_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A record's field: CFG_IP_TEXT_SIZE bytes, not always terminated.
  char field[CFG_IP_TEXT_SIZE];
  std::memset(field, 0, sizeof field);
  if (size > 0) std::memcpy(field, data, size < sizeof field ? size : sizeof field);
  char plain[CFG_IP_TEXT_SIZE] = "x";
  if (connGenerateCorrectIp(field, plain) != 0 && std::strcmp(plain, "x") != 0) std::abort();

  char text[CFG_IP_TEXT_SIZE];
  std::memcpy(text, field, sizeof text);
  text[sizeof text - 1] = '\0';
  char before[CFG_IP_TEXT_SIZE];
  std::memcpy(before, text, sizeof before);
  if (FormatIPAddress(text) != 0) {
    if (std::memcmp(before, text, sizeof text) != 0) std::abort();
    return 0;
  }
  if (std::strlen(text) != 15) std::abort();
  for (int i = 0; i < 15; ++i)
    if ((i % 4 == 3) != (text[i] == '.')) std::abort();
  char back[CFG_IP_TEXT_SIZE];
  if (connGenerateCorrectIp(text, back) != 0) std::abort();
  char again[CFG_IP_TEXT_SIZE];
  std::memcpy(again, back, sizeof again);
  if (FormatIPAddress(again) != 0 || std::strcmp(again, text) != 0) std::abort();
  return 0;
}
