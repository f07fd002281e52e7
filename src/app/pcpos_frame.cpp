// Cash-register frames: the CRC-32 that closes each one, the reading of a
// request's JSON values into fixed fields and the writing of a response.
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pcpos.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) { return c == ' '; }

// Appends to a bounded buffer; remembers when something did not fit.
struct Writer {
  char* out;
  int size;
  int len = 0;
  bool full = false;
  void put(char c) {
    if (len + 1 >= size) {
      full = true;
      return;
    }
    out[len++] = c;
  }
  void raw(std::string_view s) {
    for (char c : s) put(c);
  }
  // A JSON string: quotes, backslashes and control characters escaped.
  void quoted(std::string_view s) {
    put('"');
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        put('\\');
        put(c);
      } else if (u < 0x20) {
        raw("\\u00");
        put(kHex[u >> 4]);
        put(kHex[u & 15]);
      } else {
        put(c);
      }
    }
    put('"');
  }
  void member(const char* key, std::string_view value, bool comma = true) {
    quoted(key);
    put(':');
    quoted(value);
    if (comma) put(',');
  }
};

std::string_view field(const char* text, size_t size) { return {text, strnlen(text, size)}; }

// The int a JSON number member holds; false when it lies outside the int
// range (atoi would wrap it into another value). Text that is not a number
// reads as 0, as before.
bool intValue(const char* text, int32_t* out) {
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
    *out = 0;
    return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

bool hasControl(const char* s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) < 0x20) return true;
  return false;
}

}  // namespace

extern "C" void CalcCRC(const uint8_t* data, uint16_t length, uint8_t out[4]) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), data, length);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

extern "C" void pcposCrcDigits(const char* data, int length, char* out) {
  uint8_t crc[4];
  CalcCRC(reinterpret_cast<const uint8_t*>(data), static_cast<uint16_t>(length), crc);
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = kHex[crc[i] >> 4];
    out[2 * i + 1] = kHex[crc[i] & 15];
  }
  out[PCPOS_CRC_DIGITS] = '\0';
}

extern "C" int checkCrc(char* frame, int length) {
  if (!frame || length <= 0) return -1;
  int len = static_cast<int>(strnlen(frame, static_cast<size_t>(length)));
  // Trim in place and work on the trimmed length, so the CRC digits are
  // taken from where they now stand.
  int start = 0;
  while (start < len && isBlank(frame[start])) ++start;
  while (len > start && isBlank(frame[len - 1])) --len;
  len -= start;
  std::memmove(frame, frame + start, static_cast<size_t>(len));
  frame[len] = '\0';
  if (len < PCPOS_CRC_DIGITS + 1 || len - PCPOS_CRC_DIGITS > 0xFFFF) return -1;
  const int body = len - PCPOS_CRC_DIGITS;
  uint8_t want[4];
  for (int i = 0; i < 4; ++i) {
    const int hi = hexValue(frame[body + 2 * i]);
    const int lo = hexValue(frame[body + 2 * i + 1]);
    if (hi < 0 || lo < 0) return -1;
    want[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  uint8_t got[4];
  CalcCRC(reinterpret_cast<const uint8_t*>(frame), static_cast<uint16_t>(body), got);
  return std::memcmp(want, got, 4) == 0 ? 1 : -1;
}

extern "C" int JSONParser(const char* text, const char* key, char* out, int outSize, int quoted) {
  if (!text || !key || !out || outSize <= 0) return -1;
  const char* at = std::strstr(text, key);
  if (!at) return 0;
  const char* v = at + std::strlen(key);
  const char* end;
  if (quoted) {
    if (*v) ++v;  // the opening quote
    end = std::strchr(v, '"');
  } else {
    end = std::strchr(v, ',');
  }
  const size_t n = end ? static_cast<size_t>(end - v) : std::strlen(v);
  if (n >= static_cast<size_t>(outSize)) return -1;
  std::memcpy(out, v, n);
  out[n] = '\0';
  return 0;
}

extern "C" int pcposAmountValid(const char* amount) {
  const size_t n = strnlen(amount, 13);
  if (n < 1 || n > 12) return 0;
  for (size_t i = 0; i < n; ++i)
    if (amount[i] < '0' || amount[i] > '9') return 0;
  return 1;
}

extern "C" int parseRequest(const char* frame, PcposRequest* request) {
  std::memset(request, 0, sizeof *request);
  char number[16] = {};
  char flag[8] = {};
  int rc = 0;
  // A number too long for an int is refused, not wrapped.
  if (JSONParser(frame, "\"RequestCode\":", number, sizeof number, 0) != 0 ||
      !intValue(number, &request->iRequestCode))
    rc = -1;
  if (JSONParser(frame, "\"sessionID\":", request->szSessionId, sizeof request->szSessionId, 1) != 0) rc = -1;
  if (JSONParser(frame, "\"packageName\":", request->szPackageName, sizeof request->szPackageName, 1) != 0) rc = -1;
  // An amount too long for its field is left empty: the transaction then
  // refuses it as it refuses any amount that is not 1 to 12 digits.
  if (JSONParser(frame, "\"amount\":", request->szAmount, sizeof request->szAmount, 1) != 0)
    std::memset(request->szAmount, 0, sizeof request->szAmount);
  // A longer value (the last member keeps the brace and the CRC) is not "true".
  if (JSONParser(frame, "\"printCustomerReceipt\":", flag, sizeof flag, 0) == 0)
    request->byPrintCustomerReceipt = std::strcmp(flag, "true") == 0 ? 1 : 0;
  std::memset(number, 0, sizeof number);
  if (JSONParser(frame, "\"returnTimeout\":", number, sizeof number, 0) != 0 ||
      !intValue(number, &request->iReturnTimeout))
    rc = -1;
  if (hasControl(request->szSessionId) || hasControl(request->szPackageName)) rc = -1;
  return rc;
}

extern "C" int generateResponse(char* out, int outSize, PcposResponse r) {
  if (!out || outSize <= 0) return -1;
  Writer w{out, outSize};
  char code[16];
  std::snprintf(code, sizeof code, "%d", static_cast<int>(r.iRequestCode));
  w.put('{');
  w.member("RequestCode", code);
  w.quoted("ThirdPartyResponse");
  w.raw(":{");
  w.member("sessionID", field(r.szSessionId, sizeof r.szSessionId));
  w.member("packageName", field(r.szPackageName, sizeof r.szPackageName));
  w.member("amount", field(r.szAmount, sizeof r.szAmount));
  w.member("responseMessage", "");
  w.member("responseCode", field(r.szResponseCode, sizeof r.szResponseCode));
  w.member("maskPan", field(r.szMaskPan, sizeof r.szMaskPan));
  w.member("rrn", field(r.szRrn, sizeof r.szRrn));
  w.member("trace", field(r.szTrace, sizeof r.szTrace));
  w.member("date", field(r.szDate, sizeof r.szDate));
  w.member("time", field(r.szTime, sizeof r.szTime));
  w.member("terminalID", field(r.szTerminalId, sizeof r.szTerminalId));
  w.member("merchantID", field(r.szMerchantId, sizeof r.szMerchantId));
  w.member("serial", field(r.szSerial, sizeof r.szSerial), false);
  w.raw("}}");
  if (w.full || w.len + PCPOS_CRC_DIGITS >= outSize) {
    out[0] = '\0';
    return -1;
  }
  pcposCrcDigits(out, w.len, out + w.len);
  return w.len + PCPOS_CRC_DIGITS;
}
