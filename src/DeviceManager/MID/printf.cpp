// Printer: legacy printer calls, result conversion and the digit style.
#include "printf.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "bidi.h"
#include "bidi_numbers.h"
#include "ft.h"
#include "mid_support.h"
#include "osal.h"
#include "ui.h"

namespace {
// Platform result to legacy printer code, e.g. -3704 gives 8; PrnRet passes PRN_RET_UNKNOWN (255)
// for results not listed.
constexpr mid::CodePair PrnRetTable[] = {
    {0, 0},     {-3701, 1}, {-3702, 2}, {-3703, 3},  {-1004, 5},   {-1003, 6},
    {-1005, 7}, {-3704, 8}, {-1008, 9}, {-1000, 16}, {-3705, 254},
};

// Set once OsPrnOpen succeeds, so PrnInit opens the printer only once; MidPrnReset closes it and
// clears this.
bool bOpen = false;
// Digit style, 0 or 1; while it is 1, Cp1256ToUtf8 swaps ASCII digits for NumMap entries.
unsigned char g_isIndianType = 0;

struct Digit {
  char ascii;
  char utf8[10];
};
// Indexed by digit value; each utf8 entry is NUL-terminated, so += appends it whole.
constexpr Digit NumMap[10] = {
    {'0', "\xDB\xB0"}, {'1', "\xDB\xB1"}, {'2', "\xDB\xB2"}, {'3', "\xDB\xB3"}, {'4', "\xDB\xB4"},
    {'5', "\xDB\xB5"}, {'6', "\xDB\xB6"}, {'7', "\xDB\xB7"}, {'8', "\xDB\xB8"}, {'9', "\xDB\xB9"},
};
}  // namespace

extern "C" {

int PrnRet(const char* call, int code) {
  if (code < 0) MIDLOG(MID_ERR, "%s: %d", call ? call : "", code);
  return mid::map_code(PrnRetTable, code, PRN_RET_UNKNOWN);
}

void MidPrnReset(void) {
  if (bOpen) OsPrnClose();
  bOpen = false;
  g_isIndianType = 0;
}

unsigned char PrnInit(void) {
  if (!bOpen) {
    int r = OsPrnOpen(0, 0);
    // A failed open returns the mapped code and leaves bOpen false, so the next PrnInit tries
    // again; the settings below are then skipped.
    if (r != 0) return static_cast<unsigned char>(PrnRet("OsPrnOpen()", r));
    bOpen = true;
  }
  // Gray, reset and font settings are applied on every call, also when the printer was already
  // open.
  PrnSetGray(4);
  OsPrnReset();
  FtFontStyle(0, 0);
  FtFontAlign(1);
  FtFontSize(27);
  FtFontDoubleSize(0, 0);
  return 0;
}

void PrnSetGray(int level) { OsPrnSetGray(level); }

void PrnSpaceSet(unsigned char x, unsigned char y) { OsPrnSetSpace(x, y); }

void PrnStep(short dots) { OsPrnFeed(dots); }

unsigned char PrnLeftIndent(unsigned short indent) {
  return static_cast<unsigned char>(PrnRet("OsPrnSetIndent()", OsPrnSetIndent(indent, 0)));
}

unsigned char PrnLogo(const unsigned char* logo) {
  if (!logo) return PRN_RET_TOO_LARGE;
  // The walk stops as soon as the size passes the limit, so it never reads
  // beyond the largest picture the printer takes.
  const int lines = logo[0];
  long size = 1;
  size_t pos = 1;
  // Each dot line adds its two length bytes and its data: two lines of 100 data bytes give 1 + 102
  // + 102 = 205.
  for (int i = 0; i < lines && size <= PRN_LOGO_MAX; ++i) {
    // Stops before reading a length byte at or past PRN_LOGO_MAX and treats the picture as too
    // large.
    if (pos + 2 > PRN_LOGO_MAX) {
      size = PRN_LOGO_MAX + 1;
      break;
    }
    const int len = logo[pos + 1];
    size += 2 + len;
    pos += 2 + static_cast<size_t>(len);
  }
  if (size > PRN_LOGO_MAX) {
    MIDLOG(MID_ERR, "PrnLogo:Beyond the LOGOMAXLENG");
    return PRN_RET_TOO_LARGE;
  }
  OsPrnPutImage(logo);
  return 0;
}

unsigned char PrnStart(void) {
  PrnSetGray(4);
  // FtPrn runs before OsPrnStart, and the printer icon is on only while OsPrnStart runs.
  FtPrn();
  ScrSetIcon(ICON_PRINTER, 1);
  int r = OsPrnStart();
  ScrSetIcon(ICON_PRINTER, 0);
  return static_cast<unsigned char>(PrnRet("OsPrnStart()", r) & 0xFF);
}

unsigned char PrnStatus(void) { return static_cast<unsigned char>(PrnRet("OsPrnCheck()", OsPrnCheck())); }

void ArNumberType(unsigned char flag) { g_isIndianType = flag ? 1 : 0; }

unsigned char GetArNumberType(void) { return g_isIndianType; }

char* Cp1256ToUtf8(const char* text) {
  if (!text) return nullptr;
  // Buffers follow the input: 3 bytes of UTF-8 at most per byte, 2 per digit.
  std::string utf8(std::strlen(text) * 3 + 1, '\0');
  OsCodeConvert("cp1256", "UTF-8", text, &utf8[0], static_cast<unsigned int>(utf8.size()));
  // Cuts the string at the first NUL, where the converted text ends.
  utf8.resize(std::strlen(utf8.c_str()));
  if (g_isIndianType) {
    std::string digits;
    digits.reserve(utf8.size() * 2);
    for (char c : utf8) {
      if (c >= '0' && c <= '9')
        digits += NumMap[c - '0'].utf8;
      else
        digits += c;
    }
    utf8.swap(digits);
  }
  // The caller frees the result, which mid::visual_with_numbers gives when handed bidi_utf8strdup.
  return mid::visual_with_numbers(utf8.c_str(), bidi_utf8strdup);
}

}  // extern "C"
