// A cash-register frame as one read delivers it: the CRC check, the reading
// of the request into its fixed fields, and the response built from them,
// whose own CRC must check.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "pcpos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > PCPOS_FRAME_MAX) return 0;
  char frame[PCPOS_FRAME_MAX + 1] = {};
  std::memcpy(frame, data, size);
  const int len = static_cast<int>(strnlen(frame, PCPOS_FRAME_MAX));
  checkCrc(frame, len);
  PcposRequest request;
  if (parseRequest(frame, &request) != 0) return 0;
  for (const char* s : {request.szSessionId, request.szPackageName})
    for (; *s; ++s)
      if (static_cast<unsigned char>(*s) < 0x20) std::abort();
  PcposResponse response;
  std::memset(&response, 0, sizeof response);
  response.iRequestCode = request.iRequestCode;
  std::memcpy(response.szSessionId, request.szSessionId, sizeof response.szSessionId);
  std::memcpy(response.szPackageName, request.szPackageName, sizeof response.szPackageName);
  std::memcpy(response.szAmount, request.szAmount, sizeof response.szAmount);
  char out[PCPOS_RESPONSE_MAX];
  const int n = generateResponse(out, sizeof out, response);
  if (n < 0 || checkCrc(out, n) != 1) std::abort();
  return 0;
}
