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

// Value 0 to 15 of a hex digit in either case, or -1, which checkCrc and hex4 take as "not a hex
// digit" and reject.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the space character counts, so checkCrc does not trim tabs or line ends.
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
  // Every value is written as a JSON string, so generateResponse sends RequestCode quoted, e.g.
  // "RequestCode":"127". The comma is left off only for the last member of an object.
  void member(const char* key, std::string_view value, bool comma = true) {
    quoted(key);
    put(':');
    quoted(value);
    if (comma) put(',');
  }
};

// Stops at the first NUL, or at the end of the array when there is none, so a field filled to its
// last byte is not read past its size.
std::string_view field(const char* text, size_t size) { return {text, strnlen(text, size)}; }

}  // namespace

// The start value comes from crc32 with a null buffer. The 32-bit result goes out high byte first:
// for a CRC 0x1A2B3C4D, out is 1A 2B 3C 4D. Only the low 16 bits of a length are taken.
extern "C" void CalcCRC(const uint8_t* data, uint16_t length, uint8_t out[4]) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), data, length);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// `out` must have room for 9 bytes: 8 digits and the NUL.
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
  // strnlen stops at an embedded NUL, so only the text before it is trimmed and checked.
  int len = static_cast<int>(strnlen(frame, static_cast<size_t>(length)));
  // Trim in place and work on the trimmed length, so the CRC digits are
  // taken from where they now stand.
  int start = 0;
  while (start < len && isBlank(frame[start])) ++start;
  while (len > start && isBlank(frame[len - 1])) --len;
  // Example: "  {..}0A1B2C3D " has two leading blanks and one trailing. It becomes "{..}0A1B2C3D",
  // moved to the start of the buffer and ended with a NUL at its new length.
  len -= start;
  std::memmove(frame, frame + start, static_cast<size_t>(len));
  frame[len] = '\0';
  // At least one body character must precede the digits. A body over 0xFFFF bytes is refused
  // because CalcCRC takes a 16-bit length.
  if (len < PCPOS_CRC_DIGITS + 1 || len - PCPOS_CRC_DIGITS > 0xFFFF) return -1;
  const int body = len - PCPOS_CRC_DIGITS;
  uint8_t want[4];
  // The digits are turned into bytes before comparing, so upper- and lower-case digits both match
  // CalcCRC's result.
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

// The key is found with strstr anywhere in the text, inside a value too. In quoted mode the first
// character after the key is skipped without checking that it is a quote, and no escapes are
// decoded. Example: in {"a":"xy","b":5} with key "a": quoted, out gets xy. Unquoted with key "b":,
// there is no comma, so out gets 5}.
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

// strnlen with 13 stops at a 13th character, which is then refused without reading further.
// Leading zeros pass: "0012" gives 1, while "000" gives 0.
extern "C" int pcposAmountValid(const char* amount) {
  const size_t n = strnlen(amount, 13);
  if (n < 1 || n > 12) return 0;
  bool aboveZero = false;
  for (size_t i = 0; i < n; ++i) {
    if (amount[i] < '0' || amount[i] > '9') return 0;
    if (amount[i] != '0') aboveZero = true;
  }
  return aboveZero ? 1 : 0;
}

namespace {

// A strict reader of one request object: JSON tokens with nothing but white
// space between them, strings with their escapes decoded.
class Json {
 public:
  // Keeps a view, not a copy: the text must outlive the reader.
  explicit Json(std::string_view text) : s_(text) {}

  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // Skips white space, then consumes `c` only if it is next; on a mismatch only the white space is
  // consumed.
  bool eat(char c) {
    space();
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  // Like eat, but leaves `c` unread.
  bool peek(char c) {
    space();
    return i_ < s_.size() && s_[i_] == c;
  }
  // The text not yet read, starting at the cursor.
  std::string_view rest() const { return s_.substr(i_); }

  // A string into `out` of `cap` bytes (NUL-terminated): false when it is not
  // a well-formed string, does not fit, or decodes to a control character.
  // With no `out` the string is only read.
  bool string(char* out, size_t cap) {
    if (!eat('"')) return false;
    size_t n = 0;
    // With no `out`, every byte is accepted, which is how skip reads a string. Otherwise one byte
    // is held back for the closing NUL.
    auto put = [&](unsigned char c) {
      if (!out) return true;
      if (n + 1 >= cap) return false;
      out[n++] = static_cast<char>(c);
      return true;
    };
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') {
        if (out) out[n] = '\0';
        return true;
      }
      // A raw control byte inside the quotes makes the string invalid, as in strict JSON.
      if (c < 0x20) return false;
      if (c != '\\') {
        if (!put(c)) return false;
        continue;
      }
      // A backslash as the last character leaves no escape to read.
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      unsigned char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'u': break;
        default: return false;  // \b \f \n \r \t decode to control characters
      }
      if (plain) {
        if (!put(plain)) return false;
        continue;
      }
      uint32_t cp = 0;
      if (!hex4(&cp)) return false;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        uint32_t low = 0;
        if (!(i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u')) return false;
        i_ += 2;
        if (!hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return false;
      }
      if (cp < 0x20) return false;
      if (!utf8(cp, put)) return false;
    }
    // The text ended before the closing quote.
    return false;
  }

  // A key and its colon.
  bool key(char* out, size_t cap) { return string(out, cap) && eat(':'); }

  // An integer in the int32 range, without fraction or exponent.
  bool integer(int32_t* out) {
    // The number grammar is checked first; then fractions and exponents are refused. At most 11
    // characters, e.g. "-2147483648", so the 64-bit sum cannot overflow. "2147483648" passes the
    // length test but fails the range test.
    space();
    const size_t from = i_;
    if (!number()) return false;
    const std::string_view t = s_.substr(from, i_ - from);
    if (t.find_first_of(".eE") != std::string_view::npos || t.size() > 11) return false;
    int64_t v = 0;
    size_t k = t[0] == '-' ? 1 : 0;
    for (; k < t.size(); ++k) v = v * 10 + (t[k] - '0');
    if (t[0] == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }

  bool boolean(uint8_t* out) {
    space();
    // word matches a prefix only: what follows "true" is checked by the caller's next eat.
    if (word("true")) {
      *out = 1;
      return true;
    }
    if (word("false")) {
      *out = 0;
      return true;
    }
    return false;
  }

  // Any value, read and dropped (members this terminal does not use).
  bool skip(int depth = 0) {
    if (depth > kMaxDepth) return false;
    space();
    if (i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '"': return string(nullptr, 0);
      case '{': {
        ++i_;
        if (eat('}')) return true;
        do {
          if (!key(nullptr, 0) || !skip(depth + 1)) return false;
        } while (eat(','));
        return eat('}');
      }
      case '[': {
        ++i_;
        if (eat(']')) return true;
        do {
          if (!skip(depth + 1)) return false;
        } while (eat(','));
        return eat(']');
      }
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

 private:
  static constexpr int kMaxDepth = 8;

  // Reads exactly four digits of either case. The cursor moves even on failure, but every caller
  // then gives up.
  bool hex4(uint32_t* out) {
    if (i_ + 4 > s_.size()) return false;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = hexValue(s_[i_++]);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    *out = v;
    return true;
  }
  template <typename Put>
  static bool utf8(uint32_t cp, Put& put) {
    if (cp < 0x80) return put(static_cast<unsigned char>(cp));
    if (cp < 0x800) return put(static_cast<unsigned char>(0xC0 | cp >> 6)) && put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    if (cp < 0x10000)
      return put(static_cast<unsigned char>(0xE0 | cp >> 12)) && put(static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F))) &&
             put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    return put(static_cast<unsigned char>(0xF0 | cp >> 18)) && put(static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F))) &&
           put(static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F))) && put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
  }
  // A prefix comparison; substr past the end yields a shorter view, which then does not match.
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // The JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool number() {
    auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (!digit()) return false;
    // A leading 0 ends the integer part: in "0123" only "0" is read, and the caller then fails on
    // the "1" that follows.
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (digit()) ++i_;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digit()) return false;
      while (digit()) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digit()) return false;
      while (digit()) ++i_;
    }
    return true;
  }

  // All readers share one cursor, and each advances it past what it consumed.
  std::string_view s_;
  size_t i_ = 0;
};

// One bit per member, so parseRequest's `seen` mask can tell a repeated key. Unknown keys are not
// tracked.
enum Member : unsigned { kCode = 1, kSession = 2, kPackage = 4, kAmount = 8, kPrint = 16, kTimeout = 32 };

// The request's members by key; others are read and dropped.
struct KeyOf {
  const char* key;
  Member member;
};
// Matched with strcmp: exact and case-sensitive.
constexpr KeyOf kKeys[] = {
    {"RequestCode", kCode},  {"sessionID", kSession},          {"packageName", kPackage},
    {"amount", kAmount},     {"printCustomerReceipt", kPrint}, {"returnTimeout", kTimeout},
};

// Exactly 8 hex digits and nothing after them.
bool hexDigits(std::string_view s) {
  if (s.size() != PCPOS_CRC_DIGITS) return false;
  for (char c : s)
    if (hexValue(c) < 0) return false;
  return true;
}

// The amount a request may carry: a purchase needs 1 to 12 digits above
// zero; any other request may leave it out or send digits only.
bool amountFits(const PcposRequest& r, bool present) {
  if (r.iRequestCode == PCPOS_CODE_PURCHASE) return present && pcposAmountValid(r.szAmount);
  if (r.iRequestCode != PCPOS_CODE_BALANCE || r.szAmount[0] == '\0') return true;
  for (const char* p = r.szAmount; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

}  // namespace

// Does not look at the CRC. Examples: {Ready} and {"Ready":1} give READY; {Ready, and {"Readyx"
// give REQUEST; a frame not starting with { gives NONE.
extern "C" int pcposFrameCommand(const char* frame) {
  if (!frame) return PCPOS_CMD_NONE;
  Json j{frame};
  if (!j.eat('{')) return PCPOS_CMD_NONE;
  // The command is the frame's first item: a bare word, a string, or a key.
  j.space();
  const std::string_view rest = j.rest();
  const bool quoted = !rest.empty() && rest[0] == '"';
  const std::string_view word = rest.substr(quoted ? 1 : 0);
  struct Command {
    std::string_view name;
    int command;
  };
  for (const Command c : {Command{"Ready", PCPOS_CMD_READY}, Command{"Last", PCPOS_CMD_LAST}}) {
    if (word.substr(0, c.name.size()) != c.name) continue;
    const std::string_view after = word.substr(c.name.size());
    if (quoted ? !after.empty() && after[0] == '"' : after.empty() || after[0] == '}' || after[0] == ' ')
      return c.command;
  }
  return PCPOS_CMD_REQUEST;
}

extern "C" int parseRequest(const char* frame, PcposRequest* request) {
  // Zeroed before anything else, so absent members read as empty or 0. On failure the request
  // holds whatever was read up to that point.
  std::memset(request, 0, sizeof *request);
  if (!frame) return PCPOS_PARSE_MALFORMED;
  Json j{frame};
  unsigned seen = 0;
  if (!j.eat('{')) return PCPOS_PARSE_MALFORMED;
  // An empty object is syntactically accepted, then refused below for lacking RequestCode.
  if (!j.peek('}')) {
    do {
      char key[PCPOS_FRAME_MAX];
      if (!j.key(key, sizeof key)) return PCPOS_PARSE_MALFORMED;
      const KeyOf* known = nullptr;
      for (const KeyOf& k : kKeys)
        if (std::strcmp(k.key, key) == 0) known = &k;
      if (!known) {
        if (!j.skip()) return PCPOS_PARSE_MALFORMED;
        continue;
      }
      // Any repeat of a known key is refused, even one carrying the same value.
      if (seen & known->member) return PCPOS_PARSE_MALFORMED;  // a key twice
      seen |= known->member;
      bool ok = false;
      switch (known->member) {
        case kCode: ok = j.integer(&request->iRequestCode); break;
        case kSession: ok = j.string(request->szSessionId, sizeof request->szSessionId); break;
        case kPackage: ok = j.string(request->szPackageName, sizeof request->szPackageName); break;
        case kAmount:
          // Anything but a string of at most 12 characters is a bad amount.
          if (!j.string(request->szAmount, sizeof request->szAmount)) {
            // Cleared so that part of a rejected amount is not echoed. The members after it, the
            // closing brace and the CRC digits are left unread.
            std::memset(request->szAmount, 0, sizeof request->szAmount);
            return PCPOS_PARSE_BAD_AMOUNT;
          }
          ok = true;
          break;
        case kPrint: ok = j.boolean(&request->byPrintCustomerReceipt); break;
        case kTimeout: ok = j.integer(&request->iReturnTimeout); break;
      }
      if (!ok) return PCPOS_PARSE_MALFORMED;
    } while (j.eat(','));
  }
  // The checks run in this order: closing brace, then the 8 digits, then the presence of
  // RequestCode, then the amount. So a frame that is malformed and also has a bad amount reports
  // MALFORMED.
  if (!j.eat('}')) return PCPOS_PARSE_MALFORMED;
  j.space();
  if (!hexDigits(j.rest())) return PCPOS_PARSE_MALFORMED;
  if (!(seen & kCode)) return PCPOS_PARSE_MALFORMED;
  if (!amountFits(*request, seen & kAmount)) return PCPOS_PARSE_BAD_AMOUNT;
  return PCPOS_PARSE_OK;
}

// The values go inside a nested "ThirdPartyResponse" object, and responseMessage is always empty.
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
  // pcposCrcDigits writes 8 digits and a NUL at out[len + 8], which needs len + 8 < outSize.
  if (w.full || w.len + PCPOS_CRC_DIGITS >= outSize) {
    out[0] = '\0';
    return -1;
  }
  // The CRC covers the JSON text only, and its digits are appended right after it.
  pcposCrcDigits(out, w.len, out + w.len);
  return w.len + PCPOS_CRC_DIGITS;
}
