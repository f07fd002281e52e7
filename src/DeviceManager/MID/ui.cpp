// Screen: set-up and shut-down, colours, text lines and the legacy screen
// calls. The status bar lives in ui_statusbar.cpp.
#include "ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MIDfile.h"
#include "bidi.h"
#include "bidi_numbers.h"
#include "dmg_latin.h"
#include "ft.h"
#include "mid_support.h"
#include "osal.h"

namespace {
// Returned by CLcdGetBgColor in place of color_bg while sg_reversal_flag is set, so draw_line
// paints the reversed band in this fixed value.
constexpr uint32_t kReverseBand = 0xFFFBA90Cu;
// Set by OperScrInit as root height divided by glBigFontSize (480 / 32 = 15), and used by
// ScrClrLine as the count of valid lines, here 0 to 14.
int glScrLineNum = 0;  // text lines of glBigFontSize on the root canvas
// Touch-button pictures loaded by loadXUITsFunction and freed by MidScrDestory; they are kept so a
// reload can free the previous set.
XuiImg* imgTsUp = nullptr;
XuiImg* imgTsDown = nullptr;
XuiImg* imgMenu = nullptr;

// One row of NumMapExt: an ASCII digit and the UTF-8 bytes that replace it, NUL-terminated inside
// the 10-byte array.
struct Digit {
  char ascii;
  char utf8[10];
};
// Extended Arabic-Indic digits U+06F0 to U+06F9.
constexpr Digit NumMapExt[10] = {
    {'0', "\xDB\xB0"}, {'1', "\xDB\xB1"}, {'2', "\xDB\xB2"}, {'3', "\xDB\xB3"}, {'4', "\xDB\xB4"},
    {'5', "\xDB\xB5"}, {'6', "\xDB\xB6"}, {'7', "\xDB\xB7"}, {'8', "\xDB\xB8"}, {'9', "\xDB\xB9"},
};

// fexist reports a present file as 0, so this turns that into true.
bool file_exists(const char* platform_path) { return fexist(platform_path) == 0; }

// The primary font path wins when present; otherwise the fallback is returned unchecked, and
// OperScrInit's font creation is where a missing fallback shows.
const char* font_path() { return file_exists(MID_FONT_PRIMARY) ? MID_FONT_PRIMARY : MID_FONT_FALLBACK; }

// Gives 0 when no GUI is open, so callers that scale by the width get 0 rather than reading
// through a null root.
int root_width() {
  XuiWindow* root = XuiRootCanvas();
  return root ? root->width : 0;
}

int statusbar_height() {
  XuiWindow* bar = XuiStatusbarCanvas();
  return bar ? bar->height : 0;
}

// A flag is set by a property that has a value other than "0".
void set_flag_from(const char* property, int* flag) {
  char v[OS_PROP_VALUE_MAX] = {};
  // A failed read (0) counts as unset, and a value of exactly "0" leaves the flag as it was, so a
  // flag already set stays set.
  if (OsRegGetValue(property, v) != 0 && std::strncmp(v, "0", 128) != 0) *flag = 1;
}

// Halves the chosen colour channels of an ARGB value and keeps alpha: 0xFF804020 with red and
// green gives 0xFF402020.
uint32_t halve(uint32_t c, bool red, bool green, bool blue) {
  uint32_t a = c >> 24 & 0xFF, r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  if (red) r /= 2;
  if (green) g /= 2;
  if (blue) b /= 2;
  return a << 24 | r << 16 | g << 8 | b;
}

// Draws one prepared (display-order UTF-8 or Latin) text line.
int draw_line(const char* text, const char* measured, int x, int y, int line_height, int size, int align) {
  XuiWindow* root = XuiRootCanvas();
  if (!root) return -1;
  // Centres the glyph size within the line: line_height 40 and size 32 give offset 4; a size
  // taller than the line is not shifted up.
  int offset = (line_height - size) / 2;
  if (offset < 0) offset = 0;
  int top = y;
  // A text with the initial Gaf on the first line may stand taller than its
  // size: it is lowered into the line.
  if (y == 0 && std::strstr(measured, "\xEF\xAE\x94")) {
    // The area is measured at this size with double size off, and half the extra height lowers the
    // text: h 40 for size 32 gives 4 before the centring offset is added.
    int w = 0, h = 0;
    FtFontSize(size);
    FtFontDoubleSize(0, 0);
    FtGetStrArea(measured, &w, &h);
    if (h > size) top = (h - size) / 2;
  }
  top += offset;
  // With reversal on, the whole line across the root width is filled first in CLcdGetBgColor's
  // colour, which is kReverseBand then.
  if (sg_reversal_flag) XuiCanvasDrawRect(root, 0, y, root->width, line_height, CLcdGetBgColor(), 0, 1);
  std::string shown = text;
  // Align 0 keeps x; 1 centres on the root width (320 wide, text 100 gives x + 110); 2 treats x as
  // an offset from the right edge and leaves one space's width as margin; any other value draws
  // nothing and returns 0.
  switch (align) {
    case 0:
      break;
    case 1:
      x += (root->width - XuiTextWidth(sg_font, size, shown.c_str())) / 2;
      break;
    case 2:
      shown += ' ';
      x = root->width + x - XuiTextWidth(sg_font, size, shown.c_str());
      break;
    default:
      return 0;
  }
  // Drawn in color_fg on the root canvas with sg_font, so OperScrInit must have created the font
  // first.
  return XuiCanvasDrawText(root, x, top, size, sg_font, 0, color_fg, shown.c_str());
}

// FileGetPath turns the name into a platform path; a null or empty path yields null, which callers
// treat as a missing picture.
XuiImg* load_named(const char* name) {
  const char* path = FileGetPath(name);
  return (path && *path) ? XuiImgLoadFromFile(path) : nullptr;
}

// Every button is 60 pixels tall and gets the same picture and color_bg for state slots 0 and 1;
// key is the code bound to it.
XuiWindow* make_button(XuiWindow* root, int x, int y, int w, XuiImg* img, int key) {
  XuiWindow* b = XuiCreateButton(root, x, y, w, 60);
  if (!b) return nullptr;
  XuiButtonSetKey(b, key);
  XuiButtonStat stat{};
  stat.img = img;
  stat.bg = color_bg;
  XuiButtonSetStat(b, 0, &stat);
  XuiButtonSetStat(b, 1, &stat);
  XuiShowWindow(b, 1, 0);
  return b;
}
}  // namespace

extern "C" {

// Created by OperScrInit and destroyed by MidScrDestory; every text draw and text width in these
// files uses it.
XuiFont* sg_font = nullptr;
// Both colours keep their alpha byte through CLcdSetFgColor and CLcdSetBgColor, which replace only
// the RGB bits.
uint32_t color_fg = 0xFF000000u;
uint32_t color_bg = 0xFFFFFFFFu;
uint32_t color_sb = 0xFF555555u;
unsigned char sg_reversal_flag = 0;
// Text cursor set by ScrGotoxy or ScrGotoxyEx; ScrDrLogo draws at it.
int gl_x = 0, gl_y = 0;
// Height in pixels of one text line for ScrGotoxy, ScrClrLine, ScrDispRate and glScrLineNum.
unsigned char glBigFontSize = 32;
// Background picture owned here: CLcdBgDrawImg replaces it, and ScrCls and OperScrInit apply it
// again.
XuiImg* bg_img = nullptr;
XuiWindow* btnKEYUP = nullptr;
XuiWindow* btnKEYDOWN = nullptr;
// Each flag becomes 1 once xm_default_para_init finds the device property; is_icon_exist reads
// them to decide which status-bar icons are shown.
int g_support_battery = 0, g_support_wifi = 0, g_support_modem = 0, g_support_printer = 0, g_support_lan = 0,
    g_support_radio = 0;
// get_screen_type compares this against the start of persist.sys.ulmos to decide whether
// persist.sys.ui.rotate is honoured.
const char sg_osVersionSupportUIRotate[] = "Ulmos2.6";

void xm_default_para_init(void) {
  set_flag_from("ro.fac.battery", &g_support_battery);
  set_flag_from("ro.fac.wifi", &g_support_wifi);
  set_flag_from("ro.fac.modem", &g_support_modem);
  set_flag_from("ro.fac.printer", &g_support_printer);
  set_flag_from("ro.fac.eth", &g_support_lan);
  char v[OS_PROP_VALUE_MAX] = {};
  // Unlike the other flags, any readable value of ro.fac.radio sets it, even "0".
  if (OsRegGetValue("ro.fac.radio", v) != 0) g_support_radio = 1;
}

int OperScrInit(void) {
  // An opening over an open screen replaces the font the threads draw with:
  // they stop first, and one set starts again at the end.
  MidStatusbarStopThreads();
  char rotate[OS_PROP_VALUE_MAX] = {};
  char opt_rotate[32];
  // The rotation property is passed on as the GUI's ROTATE option, or ROTATE=0 when unset.
  if (OsRegGetValue("ro.fac.lcd.rotate", rotate) > 0)
    std::snprintf(opt_rotate, sizeof opt_rotate, "ROTATE=%.24s", rotate);  // the option cut to 31
  else
    std::snprintf(opt_rotate, sizeof opt_rotate, "ROTATE=0");
  char opt_bar[] = "STATUSBAR=40";
  char* argv[] = {opt_rotate, opt_bar};
  // The 40-pixel bar matches MID_STATUSBAR_HEIGHT; the flags are read after the GUI opens and
  // before the icons are laid out, since InitIconWidth and InitIconPosition depend on them.
  XuiOpen(2, argv);
  xm_default_para_init();

  const char* path = font_path();
  if (sg_font) XuiDestroyFont(sg_font);  // a second opening replaces the font
  sg_font = XuiCreateFont(path, 0, 0);
  // Without a font nothing can be drawn: it logs, pauses 10 seconds and returns 1, leaving the
  // rest of the set-up undone.
  if (!sg_font) {
    MIDLOG(MID_ERR, "No Font File:%s", MID_FONT_PRIMARY);
    MIDLOG(MID_ERR, "OperScrInit:XuiCreateFont failed");
    OsSleep(10000);
    return 1;
  }
  // The same file is loaded into the Ft library, which GetStrWidth and draw_line's measuring use.
  FtFontLoad(path);

  // Colours return to black on white at each opening, undoing earlier CLcdSet calls.
  color_bg = 0xFFFFFFFFu;
  color_fg = 0xFF000000u;
  XuiWindow* root = XuiRootCanvas();
  if (XuiWindow* bar = XuiStatusbarCanvas()) XuiCanvasSetBackground(bar, 0, nullptr, color_sb);
  if (root) {
    XuiCanvasSetBackground(root, 0, bg_img, color_bg);
    glScrLineNum = root->height / glBigFontSize;
  }
  char mach[OS_PROP_VALUE_MAX] = {};
  OsRegGetValue("ro.fac.mach", mach);
  // Touch buttons are made only on machines reporting v7k1 in either case.
  if (std::strcmp(mach, "v7k1") == 0 || std::strcmp(mach, "V7K1") == 0) loadXUITsFunction();
  // Icon widths are needed before positions, and both before loadXUIEmptyIcon draws the empty
  // icons; the threads start last so they draw with the new font.
  InitIconWidth();
  InitIconPosition();
  loadXUIEmptyIcon();
  MidStatusbarStartThreads();
  return 0;
}

int MidScrInit(void) {
  int r = OperScrInit();
  if (r != 0) MIDLOG(MID_ERR, "MidScrInit:OperScrInit fail");
  return r;
}

int MidScrDestory(void) {
  // The threads draw on the GUI: they stop before it closes.
  MidStatusbarStopThreads();
  // Pointers are nulled after freeing so a later loadXUITsFunction does not free them a second
  // time.
  for (XuiImg** img : {&imgTsUp, &imgTsDown, &imgMenu}) {
    XuiImgFree(*img);
    *img = nullptr;
  }
  if (sg_font) XuiDestroyFont(sg_font);
  sg_font = nullptr;
  FtFontFree();
  // The buttons belong to the GUI that closes next, so only the pointers are cleared.
  btnKEYUP = btnKEYDOWN = nullptr;
  XuiClose();
  return 0;
}

char* Cp1256ToUtf8Ext(const char* text) {
  if (!text) return nullptr;
  // Every Windows-1256 byte becomes at most 3 bytes of UTF-8, and every
  // digit 2 bytes: both buffers follow the input's length.
  const size_t len = std::strlen(text);
  // 10 input bytes give a 31-byte buffer; the result is then cut at the first NUL the conversion
  // leaves.
  std::string utf8(len * 3 + 1, '\0');
  OsCodeConvert("cp1256", "UTF-8", text, &utf8[0], static_cast<unsigned int>(utf8.size()));
  utf8.resize(std::strlen(utf8.c_str()));
  std::string digits;
  digits.reserve(utf8.size() * 2);
  // Each ASCII digit becomes its two-byte Extended Arabic-Indic form, so '5' becomes U+06F5; all
  // other bytes pass through.
  for (char c : utf8) {
    if (c >= '0' && c <= '9')
      digits += NumMapExt[c - '0'].utf8;
    else
      digits += c;
  }
  // The digit-mapped text goes through mid::visual_with_numbers with bidi_utf8strdup, and its
  // result goes to the caller, who frees it.
  return mid::visual_with_numbers(digits.c_str(), bidi_utf8strdup);
}

int DrawTextEx(const char* text, int x, int y, int line_height, int size, int align) {
  if (!text) return 0;
  // Text that dmgDisp_AllIsEnglish accepts is drawn unconverted; otherwise the converted copy is
  // drawn, or the raw text when conversion gave null, and the original is passed as the measured
  // text.
  if (dmgDisp_AllIsEnglish(text)) return draw_line(text, text, x, y, line_height, size, align);
  char* shown = Cp1256ToUtf8Ext(text);
  int r = shown ? draw_line(shown, text, x, y, line_height, size, align)
                : draw_line(text, text, x, y, line_height, size, align);
  std::free(shown);
  return r;
}

int DrawText(const char* text, int x, int y, int size, int align) {
  // Line height equals size, so draw_line's centring offset is 0.
  return DrawTextEx(text, x, y, size, size, align);
}

int DrawTextExUtf8(const char* text, int x, int y, int line_height, int size, int align) {
  if (!text) return 0;
  // The input is already UTF-8, so it is only reordered for display with XuiBidiStrdup, falling
  // back to the input when that returns null.
  char* shown = mid::visual_with_numbers(text, XuiBidiStrdup);
  int r = draw_line(shown ? shown : text, text, x, y, line_height, size, align);
  std::free(shown);
  return r;
}

int GetStrWidth(const char* utf8) {
  int w = 0, h = 0;
  if (!utf8) return 0;
  // Measured with the Ft library at whatever size was last set there, not through sg_font.
  FtGetStrArea(utf8, &w, &h);
  return w;
}

void ScrReverse(unsigned char flag) { sg_reversal_flag = flag ? 1 : 0; }

void CLcdSetFgColor(uint32_t rgb) { color_fg = (color_fg & 0xFF000000u) | (rgb & 0x00FFFFFFu); }

void CLcdSetBgColor(uint32_t rgb) { color_bg = (color_bg & 0xFF000000u) | (rgb & 0x00FFFFFFu); }

uint32_t CLcdGetFgColor(void) { return color_fg; }

// While reversed, every background query returns kReverseBand, so both draw_line's band and any
// caller's fill use it.
uint32_t CLcdGetBgColor(void) { return sg_reversal_flag ? kReverseBand : color_bg; }

void ScrCls(void) {
  XuiWindow* root = XuiRootCanvas();
  if (!root) return;
  // The background picture and colour are set again before clearing so the cleared root shows
  // them.
  XuiCanvasSetBackground(root, 0, bg_img, color_bg);
  XuiClearArea(root, 0, 0, root->width, root->height);
}

// The level is ignored; this does nothing.
void ScrGray(unsigned char level) { (void)level; }

void ScrGotoxy(unsigned char column, unsigned char row) {
  // Columns are 1/128 of the root width and rows are text lines: column 64 on a 320-wide root
  // gives x 160, and row 2 gives y 64 at size 32.
  gl_x = column * root_width() / 128;
  gl_y = row * glBigFontSize;
}

void ScrGotoxyEx(int x, int y) {
  gl_x = x;
  gl_y = y;
}

int GetCurrX(void) { return gl_x; }

int GetCurrY(void) { return gl_y; }

int ScrDrLogoxy(int x, int y, const char* name) {
  XuiWindow* root = XuiRootCanvas();
  // The name is checked as a file before FileGetPath maps it; the picture is drawn at its own size
  // and freed at once.
  if (!name || !root || !file_exists(name)) return -1;
  XuiImg* img = load_named(name);
  if (!img) return -1;
  int r = XuiCanvasDrawImg(root, x, y, img->width, img->height, 0, img);
  XuiImgFree(img);
  return r;
}

int ScrDrLogo(const char* name) { return ScrDrLogoxy(gl_x, gl_y, name); }

int CLcdBgDrawImg(int x, int y, const char* name) {
  (void)x;
  (void)y;
  // x and y are ignored: the picture becomes the root background, replacing and freeing the
  // previous one; a failed load leaves bg_img null so only color_bg shows.
  if (!name || !file_exists(name)) return -1;
  XuiImgFree(bg_img);
  bg_img = load_named(name);
  if (XuiWindow* root = XuiRootCanvas()) XuiCanvasSetBackground(root, 0, bg_img, color_bg);
  return 0;
}

int GetImageWidth(const char* name) {
  // The whole picture is loaded only to read its width, then freed; 0 when absent.
  XuiImg* img = name ? load_named(name) : nullptr;
  int w = img ? img->width : 0;
  XuiImgFree(img);
  return w;
}

int GetImageHeight(const char* name) {
  XuiImg* img = name ? load_named(name) : nullptr;
  int h = img ? img->height : 0;
  XuiImgFree(img);
  return h;
}

int GetWindowWidth(void) { return root_width(); }

int GetWindowHeight(void) {
  XuiWindow* root = XuiRootCanvas();
  // Root height minus the status bar, e.g. 480 - 40 = 440; 0 with no GUI.
  return root ? root->height - statusbar_height() : 0;
}

void ScrDrawRect(int x1, int y1, int x2, int y2) {
  // Corners become origin and size: (10,10)-(50,30) gives width 40 and height 20, drawn in
  // color_fg.
  if (XuiWindow* root = XuiRootCanvas()) XuiCanvasDrawRect(root, x1, y1, x2 - x1, y2 - y1, color_fg, 0, 1);
}

int CLcdClrRect(int x1, int y1, int x2, int y2) {
  // The height counts both edge rows, so y1 10 and y2 19 clear 10 rows, while the width is x2 -
  // x1.
  if (XuiWindow* root = XuiRootCanvas()) XuiClearArea(root, x1, y1, x2 - x1, y2 - y1 + 1);
  return 0;
}

int CLcdClrLine(int first, int last) {
  // Lines here are 8 pixels tall whatever glBigFontSize is: first 1 and last 2 clear y 8 to 23.
  if (XuiWindow* root = XuiRootCanvas()) XuiClearArea(root, 0, first * 8, root->width, (last + 1) * 8 - first * 8);
  return 0;
}

int ScrClrLine(int first, int last) {
  // Bounds come from glScrLineNum, so calls before OperScrInit fail because it is 0 then.
  if (first < 0 || last < first || first >= glScrLineNum || last >= glScrLineNum) {
    MIDLOG(MID_ERR, "ScrClrLine:param err[startline=%d endline=%d]", first, last);
    return -1;
  }
  if (XuiWindow* root = XuiRootCanvas())
    XuiClearArea(root, 0, first * glBigFontSize, root->width, (last + 1) * glBigFontSize - first * glBigFontSize + 1);
  return 0;
}

// Level 1 is raised to 8; every other level goes to the platform unchanged.
void ScrBackLight(unsigned char level) { OsScrBrightness(level == 1 ? 8 : level); }

int ScrDispRate(int y, int total, int done, int previous) {
  XuiWindow* root = XuiRootCanvas();
  if (!root || total <= 0 || done < 0 || done > total) return -1;
  const int h = glBigFontSize;
  // The frame is cleared and redrawn unless previous lies in 1..done-1, which lets later calls
  // only add to the fill.
  if (!(previous >= 1 && previous <= done - 1)) {
    XuiClearArea(root, 1, y, root->width - 2, h);
    XuiCanvasDrawRect(root, 1, y, root->width - 2, h, color_fg, 0, 0);
  }
  const int bar = root->width - 10;
  char label[16];
  // Percent and fill are computed in 64 bits so the products do not overflow: done 50 of 100 gives
  // "50%", and with width 320, bar 310, filled is 155.
  std::snprintf(label, sizeof label, "%d%%", static_cast<int>(static_cast<long long>(done) * 100 / total));
  const int label_w = XuiTextWidth(sg_font, h - 1, label);
  const int label_x = (bar - label_w) / 2 + 5;
  const int filled = static_cast<int>(static_cast<long long>(bar) * done / total);
  // Before the fill reaches the label, the label's whole box is cleared; once the fill enters it,
  // only the part right of the fill edge is cleared.
  if (filled + 6 < label_x)
    XuiClearArea(root, label_x, y, label_w, h);
  else if (filled + 7 >= label_x && filled + 6 < label_x + label_w)
    XuiClearArea(root, filled + 6, y, label_x + label_w - (filled + 6), h);
  // The fill starts at x 6 in color_fg with red and green halved; the label uses color_fg with red
  // and blue halved.
  if (filled - 2 > 0) XuiCanvasDrawRect(root, 6, y, filled - 2, h, halve(color_fg, true, true, false), 0, 1);
  return XuiCanvasDrawText(root, label_x, y, h - 1, sg_font, 0, halve(color_fg, true, false, true), label);
}

// Codes returned by get_screen_type, in the order of its size table.
int screen_type_320X240(void) { return 0; }
int screen_type_240X320(void) { return 1; }
int screen_type_480X800(void) { return 2; }
int screen_type_800X480(void) { return 3; }
int screen_type_480X272(void) { return 4; }
int screen_type_UNDEFINE(void) { return 5; }

int get_screen_type(void) {
  auto type_of = [](const XuiWindow* root) {
    struct Size {
      int w, h, type;
    };
    constexpr Size kTypes[] = {{320, 240, 0}, {240, 320, 1}, {480, 800, 2}, {800, 480, 3}, {480, 272, 4}};
    for (const auto& s : kTypes)
      if (root->width == s.w && root->height == s.h) return s.type;
    return 5;
  };
  // With the GUI open its root size decides; otherwise the GUI is opened just to read the size and
  // closed again.
  if (XuiWindow* root = XuiRootCanvas()) return type_of(root);
  int rotate = 0;
  char v[OS_PROP_VALUE_MAX] = {};
  OsRegGetValue("persist.sys.ulmos", v);
  const size_t n = std::strlen(sg_osVersionSupportUIRotate);
  char ui_rotate[OS_PROP_VALUE_MAX] = {};
  // strncmp compares only the first characters, one by one, so persist.sys.ui.rotate is honoured
  // only when that prefix sorts at or after sg_osVersionSupportUIRotate.
  if (std::strncmp(v, sg_osVersionSupportUIRotate, n) >= 0 && OsRegGetValue("persist.sys.ui.rotate", ui_rotate) > 0)
    rotate = std::atoi(ui_rotate);
  char lcd[OS_PROP_VALUE_MAX] = {};
  // The factory LCD rotation is added on top of the UI rotation.
  if (OsRegGetValue("ro.fac.lcd.rotate", lcd) > 0) rotate += std::atoi(lcd);
  // No status bar here, so the root covers the whole panel.
  char opt_rotate[32], opt_bar[] = "STATUSBAR=0";
  std::snprintf(opt_rotate, sizeof opt_rotate, "ROTATE=%d", rotate);
  char* argv[] = {opt_rotate, opt_bar};
  XuiOpen(2, argv);
  XuiWindow* root = XuiRootCanvas();
  int type = root ? type_of(root) : 5;
  XuiClose();
  return type;
}

void loadXUITsFunction(void) {
  XuiWindow* root = XuiRootCanvas();
  if (!root) return;
  // Earlier pictures are freed before reloading so repeated calls do not leak them.
  for (XuiImg** img : {&imgTsUp, &imgTsDown, &imgMenu}) XuiImgFree(*img);
  imgTsUp = XuiImgLoadFromFile("./res/UpArrowNor.bmp");
  imgTsDown = XuiImgLoadFromFile("./res/DwnArrowNor.bmp");
  imgMenu = XuiImgLoadFromFile("./res/BtnMenu.bmp");
  // Buttons sit in a 60-pixel row just above the status bar: a 480-high root with a 40-pixel bar
  // gives y 380.
  const int y = root->height - statusbar_height() - 60;
  btnKEYUP = make_button(root, 5, y, 50, imgTsUp, 103);
  // The menu button is not kept in a global.
  make_button(root, 80, y, 80, imgMenu, 139);
  btnKEYDOWN = make_button(root, 190, y, 50, imgTsDown, 108);
}

}  // extern "C"
