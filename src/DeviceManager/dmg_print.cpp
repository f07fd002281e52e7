// Printing of the device API over the MID printer and the printer-text
// library.
#include "dmg_print.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "autowrap.h"
#include "dmg_basic.h"
#include "dmg_latin.h"
#include "ft.h"
#include "printf.h"
#include "strhelp.h"
#include "ui.h"

namespace {

struct StartCode {
  int state;
  int code;
};
// Printer state after a start, and what the receipt printer is told.
constexpr StartCode kStartCodes[] = {
    {0, 0}, {1, 14}, {2, 20}, {3, 15}, {4, 19}, {8, 16}, {240, 17}, {252, 18}, {254, 13},
};

constexpr size_t kTextBuffer = 1024;
constexpr size_t kLineBuffer = 500;
constexpr size_t kDebugText = 512;

// Width in dots of a UTF-8 text at the current size; 0 when it cannot be
// measured.
int text_width(const char* text) {
  int w = 0, h = 0;
  return FtGetStrArea(text, &w, &h) == 0 ? w : 0;
}

}  // namespace

namespace dmg {
// Linear search of the table: state 8 gives 16, and a state not listed gives -1.
int print_start_code(int state) {
  for (const auto& s : kStartCodes)
    if (s.state == state) return s.code;
  return -1;
}
}  // namespace dmg

extern "C" {

int dmgPrn_InitPrinter(void) { return PrnInit(); }

int dmgPrn_CheckPrinterPaper(void) {
  const int s = PrnStatus();
  // Statuses 2, 4 and 8 give 0; every other status, 0 included, gives 1.
  return s == 2 || s == 4 || s == 8 ? 0 : 1;
}

int dmgPrn_StartPrinting(void) { return dmg::print_start_code(PrnStart()); }

// Only the first count bytes are measured, or fewer when a NUL comes first, so ("ABCDEF", 3)
// measures "ABC". A null text or a count of 0 or less gives width 0.
int Calc_Callback(const char* text, int count) {
  if (!text || count <= 0) return 0;
  // The measured piece in a buffer of its own size.
  const std::string piece(text, strnlen(text, static_cast<size_t>(count)));
  return text_width(piece.c_str());
}

void Print_Callback(const char* text) { FtPrnStr(text); }

void PrintAutoWrapLine(const char* text) {
  if (!text) return;
  // A text that fits the 384-dot width is printed as one piece. Wider ones go to AutoWrap, which
  // measures and prints through the two callbacks.
  if (text_width(text) <= DMG_PRINT_WIDTH)
    FtPrnStr(text);
  else
    AutoWrap(text, DMG_PRINT_WIDTH, Calc_Callback, Print_Callback);
}

// The text is cut to 1023 bytes and trimmed. Style, double size and alignment are set again on
// every call, so nothing carries over from the previous line. Returns 0, also when there is no
// printer.
int dmgPrn_SetPrinterBuffer(const char* text, uint8_t align, uint8_t size, uint32_t attr) {
  if (dmgBasic_NotSupportPrinter()) return 0;
  char buf[kTextBuffer] = {0};
  if (text) std::strncpy(buf, text, sizeof buf - 1);
  strTrimSpace(buf);
  ArNumberType((attr & DMG_PRN_LATIN_DIGITS) ? 0 : 1);
  FtFontSize(size);
  FtFontStyle(0, 0);
  if (attr & DMG_PRN_BOLD) FtFontStyle(1, 0);
  FtFontDoubleSize(0, 0);
  if (attr & DMG_PRN_REVERSE) {
    // A band of reverse-video blanks across the paper above the text.
    FtFontReverse(1);
    FtFontAlign(2);
    const int space = text_width(" ");
    // With a 12-dot space this prints 384 / 12 = 32 blanks, one reverse band across the paper.
    if (space > 0) FtPrnStr(std::string(static_cast<size_t>(DMG_PRINT_WIDTH / space), ' ').c_str());
  }
  FtFontAlign(align);
  // Only a text with non-Latin characters is converted. The converted copy is freed after
  // printing, and freeing null does nothing.
  char* utf8 = dmgDisp_AllIsEnglish(buf) ? nullptr : Cp1256ToUtf8Ext(buf);
  PrintAutoWrapLine(utf8 ? utf8 : buf);
  std::free(utf8);
  // Reverse is switched off so the next line does not inherit it.
  FtFontReverse(0);
  return 0;
}

int dmgPrn_PrintLine(const char* label, const char* value, uint8_t size, uint32_t attr) {
  if (dmgBasic_NotSupportPrinter()) return 1;
  char l[kLineBuffer] = {0}, v[kLineBuffer] = {0};
  if (label) std::strncpy(l, label, sizeof l - 1);
  if (value) std::strncpy(v, value, sizeof v - 1);
  // A reverse line is joined as "label:value" and printed once. Otherwise label and value go out
  // as two calls, with alignments 3 and 1.
  if (attr & DMG_PRN_REVERSE) {
    char line[2 * kLineBuffer];
    std::snprintf(line, sizeof line, "%s:%s", l, v);
    return dmgPrn_SetPrinterBuffer(line, 2, size, attr);
  }
  dmgPrn_SetPrinterBuffer(l, 3, size, attr);
  return dmgPrn_SetPrinterBuffer(v, 1, size, attr);
}

int dmgPrn_LineFeed(uint16_t count) {
  // Every feed starts a page of its own, and a count of 0 still starts one.
  const int r = dmgPrn_InitPrinter();
  if (r != 0) return r;
  for (uint16_t i = 0; i < count; ++i) FtPrnStr("\n");
  return dmgPrn_StartPrinting();
}

int dmgPrn_PrintImage(const uint8_t* logo) {
  // Each step runs only while the previous ones returned 0, and the first nonzero code is
  // returned.
  int r = dmgPrn_InitPrinter();
  if (r == 0) r = PrnLeftIndent(0);
  if (r == 0) {
    PrnSpaceSet(1, 0);
    r = PrnLogo(logo);
  }
  if (r == 0) r = dmgPrn_StartPrinting();
  return r;
}

void setPrintBufferFontSize(int size, int) { FtFontSize(static_cast<uint8_t>(size)); }

int debugPrint_test(const char* text) {
  if (dmgBasic_NotSupportPrinter()) return 1;
  char buf[kDebugText + 1] = {0};
  if (text) std::strncpy(buf, text, kDebugText);
  dmgPrn_InitPrinter();
  dmgPrn_SetPrinterBuffer(buf, 1, 20, 0);
  return dmgPrn_StartPrinting();
}

// Each call initialises and starts a page of its own and ignores the printer's result.
int Print__KVC(const char* text) {
  if (dmgBasic_NotSupportPrinter()) return 0;
  char buf[kDebugText + 1] = {0};
  if (text) std::strncpy(buf, text, kDebugText);
  dmgPrn_InitPrinter();
  dmgPrn_SetPrinterBuffer(buf, 1, 30, 0);
  dmgPrn_StartPrinting();
  return 0;
}

void debugPrint_KVC(const uint8_t* data, int length, const char* label) {
  Print__KVC(label);
  std::string hex;
  char pair[3];
  // At most 256 bytes become hex, so the 512 digits fit Print__KVC's buffer: {0x0A, 0xFF} prints
  // "0AFF". Null data prints an empty line.
  for (int i = 0; data && i < length && i < static_cast<int>(kDebugText / 2); ++i) {
    std::snprintf(pair, sizeof pair, "%02X", data[i]);
    hex += pair;
  }
  Print__KVC(hex.c_str());
  Print__KVC("------------------------");
  Print__KVC("");
  Print__KVC("");
}

}  // extern "C"
