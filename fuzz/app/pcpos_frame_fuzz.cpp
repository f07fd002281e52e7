// A cash-register frame as one read delivers it: the CRC check, the strict
// reading of the request into its fixed fields, and the response built from
// them, whose own CRC must check. Properties of every accepted request: a
// purchase has an amount of 1 to 12 digits above zero, no other request has
// anything but digits there, no text holds a control character, and the
// request written out again as a frame reads back to the same fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "pcpos.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// A JSON string written independently of the terminal's response writer.
std::string quoted(const char* s) {
  std::string out = "\"";
  for (; *s; ++s) {
    const auto c = static_cast<unsigned char>(*s);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string frameOf(const PcposRequest& r) {
  std::string json = "{\"RequestCode\":" + std::to_string(r.iRequestCode) + ",\"sessionID\":" + quoted(r.szSessionId) +
                     ",\"packageName\":" + quoted(r.szPackageName);
  if (r.szAmount[0]) json += ",\"amount\":" + quoted(r.szAmount);
  json += std::string(",\"printCustomerReceipt\":") + (r.byPrintCustomerReceipt ? "true" : "false") +
          ",\"returnTimeout\":" + std::to_string(r.iReturnTimeout) + "}";
  char crc[PCPOS_CRC_DIGITS + 1];
  pcposCrcDigits(json.data(), static_cast<int>(json.size()), crc);
  return json + crc;
}

bool digitsOnly(const char* s) {
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > PCPOS_FRAME_MAX) return 0;
  char frame[PCPOS_FRAME_MAX + 1] = {};
  std::memcpy(frame, data, size);
  const int len = static_cast<int>(strnlen(frame, PCPOS_FRAME_MAX));
  pcposFrameCommand(frame);
  checkCrc(frame, len);
  PcposRequest request;
  if (parseRequest(frame, &request) != PCPOS_PARSE_OK) return 0;

  if (request.iRequestCode == PCPOS_CODE_PURCHASE) require(pcposAmountValid(request.szAmount) == 1);
  require(std::strlen(request.szAmount) <= 12);
  if (request.iRequestCode == PCPOS_CODE_BALANCE) require(digitsOnly(request.szAmount));
  for (const char* s : {request.szSessionId, request.szPackageName, request.szAmount})
    for (; *s; ++s) require(static_cast<unsigned char>(*s) >= 0x20);

  const std::string again = frameOf(request);
  PcposRequest reread;
  require(again.size() < 4096 && parseRequest(again.c_str(), &reread) == PCPOS_PARSE_OK);
  require(std::memcmp(&request, &reread, sizeof request) == 0);

  PcposResponse response;
  std::memset(&response, 0, sizeof response);
  response.iRequestCode = request.iRequestCode;
  std::memcpy(response.szSessionId, request.szSessionId, sizeof response.szSessionId);
  std::memcpy(response.szPackageName, request.szPackageName, sizeof response.szPackageName);
  std::memcpy(response.szAmount, request.szAmount, sizeof response.szAmount);
  char out[PCPOS_RESPONSE_MAX];
  const int n = generateResponse(out, sizeof out, response);
  require(n >= 0 && checkCrc(out, n) == 1);
  return 0;
}
