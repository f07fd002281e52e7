// Code-page conversion over iconv.
#include "osal.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "sim/sim.h"

// Returns the bytes written, not counting the NUL, or a negative error.
extern "C" int OsCodeConvert(const char* from, const char* to, const char* in, char* out, unsigned int out_size) {
  SIM_FAULT_RETURN("OsCodeConvert");
  if (!from || !to || !in || !out || out_size == 0) return OS_ERR_PARAM;
  // The output is an empty string on every early return.
  out[0] = '\0';
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return OS_ERR_NOT_FOUND;
  char* src = const_cast<char*>(in);
  size_t src_left = std::strlen(in);
  char* dst = out;
  size_t dst_left = out_size - 1;  // room for the NUL
  int result = 0;
  // E2BIG means the output ran out of room; any other failure, such as a bad input sequence, is
  // OS_ERR_FAIL.
  if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1))
    result = errno == E2BIG ? OS_ERR_OVERFLOW : OS_ERR_FAIL;
  else if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1))
    result = OS_ERR_OVERFLOW;  // no room for the closing shift sequence
  iconv_close(cd);
  *dst = '\0';
  return result < 0 ? result : static_cast<int>(dst - out);
}
