// Field 61 of an approved change-terminal reply. A reply taken leaves
// well-formed settings (texts terminated, the address zero-padded, the NIIs
// hex); a reply refused changes nothing in memory.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfg_records.h"
#include "scratch_root.h"
#include "trn_private_fields.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

template <size_t N>
bool Terminated(const char (&s)[N]) {
  // True when a NUL lies within the array's N bytes.
  return strnlen(s, N) < N;
}

bool PaddedIp(const char* ip) {
  if (std::strlen(ip) != 15) return false;
  for (int i = 0; i < 15; ++i)
    if (i % 4 == 3 ? ip[i] != '.' : !std::isdigit(static_cast<unsigned char>(ip[i]))) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzroot::Prepare();
  if (size > 999) return 0;
  // Zeroing first, padding included, lets a refused reply be compared byte for byte, and the
  // seeded address gives PaddedIp a known starting value.
  std::memset(&sGVar, 0, sizeof sGVar);
  std::memcpy(sGVar.tranConn.link.head.szIp, "127.000.000.001", 16);
  const GlobalVars before = sGVar;
  // Passing size as the length lets bytes after an embedded NUL still reach the parser, while
  // c_str keeps the copy terminated.
  const std::string text(reinterpret_cast<const char*>(data), size);
  TrnResponse resp;
  std::memset(&resp, 0, sizeof resp);
  TrnRequest req;
  std::memset(&req, 0, sizeof req);
  // The low bit of the first byte chooses byKeepIdentity, so both paths get explored.
  req.byKeepIdentity = size > 0 && (data[0] & 1);
  if (unPackDataField61ForChangeTerminal(text.c_str(), &resp, &req, static_cast<unsigned int>(size)) == 1) {
    const MerchantSpec& m = sGVar.merchant;
    Check(Terminated(m.szTerminalId) && Terminated(m.szMerchantId) && Terminated(m.szShopNameHex) &&
          Terminated(m.szMerchantLine2) && Terminated(m.szTopupTerminalId) && Terminated(m.szTopupMerchantId) &&
          Terminated(m.szCardReaderCode) && Terminated(sGVar.limitAmount.szAmount));
    const LinkHead& link = sGVar.tranConn.link.head;
    Check(PaddedIp(link.szIp));
    Check(link.dwPort <= 65535);
    for (const auto& nii : link.szNiiText) {
      Check(Terminated(nii));
      // Each NII text may be empty but may hold only hex digits.
      for (const char* c = nii; *c; ++c) Check(std::isxdigit(static_cast<unsigned char>(*c)) != 0);
    }
  } else {
    Check(std::memcmp(&before, &sGVar, sizeof before) == 0);
  }
  return 0;
}
