// Shared set-up of the receipt tests: a terminal root with a merchant, the
// serial number property, the simulated printer, and readers of the lines a
// generator built (as UTF-8 through iconv) and of the printed transcript.
#pragma once
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cfg_records.h"
#include "osal.h"
#include "settings.h"
#include "sim/printer.h"
#include "trn_file_records.h"
#include "trn_records.h"
#include "ui_env.h"
#include "ui_msg.h"
#include "ui_recp.h"

namespace rcpt {

// "فروشگاه مهر" in Iran System codes, visual order, as the merchant file keeps it.
constexpr char kShopHex[] = "A4F9F420F990EFA9F8A4E9";
constexpr char kShopName[] = "فروشگاه مهر";
constexpr char kPan[] = "6037991234567890";
constexpr char kMaskedPan[] = "603799**7890";

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// One line as the reader sees it: "label | value", with " [bold]" for bold
// lines; a line of one text is that text alone.
struct Shown {
  std::string text;
  uint8_t align = 0, size = 0;
  bool bold = false;
};

// The lines as UTF-8 (one iconv run for all of them).
inline std::vector<Shown> shown(const RecpLine* lines, uint16_t count) {
  std::string all;
  for (uint16_t i = 0; i < count; ++i) {
    char label[UI_RECP_LEFT_SIZE] = {};
    if (lines[i].kind == 0)
      std::memcpy(label, lines[i].left, sizeof label - 1);
    else
      uiMsgGetMessage(static_cast<UiMsgId>(lines[i].kind), 0, label);
    // Labels are trimmed as the printer and the screen trim them.
    std::string l = label, r(lines[i].right, strnlen(lines[i].right, sizeof lines[i].right));
    l.erase(0, l.find_first_not_of(' '));
    l.erase(l.find_last_not_of(' ') + 1);
    all += (!l.empty() && !r.empty()) ? l + " | " + r : l + r;
    all += '\n';
  }
  std::stringstream ss(uitest::asciiDigits(uitest::utf8(all)));
  std::vector<Shown> out;
  uint16_t i = 0;
  for (std::string t; std::getline(ss, t) && i < count; ++i)
    out.push_back({t, lines[i].align, lines[i].fontSize, (lines[i].flags & 1) != 0});
  return out;
}

inline std::vector<std::string> texts(const std::vector<Shown>& s) {
  std::vector<std::string> out;
  for (const auto& x : s) out.push_back(x.text);
  return out;
}

// Transcript of each printed page, digits as ASCII.
inline std::vector<std::vector<std::string>> transcripts() {
  std::vector<std::vector<std::string>> out;
  for (const auto& page : sim::printer::printed_pages()) {
    std::stringstream ss(uitest::asciiDigits(readFile(page + ".txt")));
    std::vector<std::string> lines;
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    out.push_back(lines);
  }
  return out;
}

class Env : public uitest::UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    ASSERT_EQ(mkdir("data", 0700), 0);
    SettingsSetPath((dir_ + "/data/settings.ini").c_str());
    sim::printer::reset();
    g_byPrintFooter = 1;
    std::memset(g_vars, 0, sizeof g_vars);
    std::memset(&sGVar, 0, sizeof sGVar);
    std::strcpy(sGVar.merchant.szTerminalId, "12345678");
    std::strcpy(sGVar.merchant.szMerchantId, "000000123456789");
    std::strcpy(sGVar.merchant.szShopNameHex, kShopHex);
    std::strcpy(sGVar.merchant.szMerchantLine2, " 02188776655 ");
    ASSERT_EQ(OsRegSetValue("ro.fac.sn", "SN0001"), 0);
  }
  void TearDown() override {
    SettingsSetPath(nullptr);
    UiEnv::TearDown();
  }
};

// A receipt record of a purchase (type 2) with the given response code.
inline TrnReceiptInfo receipt(uint8_t type, uint8_t code) {
  TrnReceiptInfo r;
  std::memset(&r, 0, sizeof r);
  r.byType = type;
  std::strcpy(r.szMaskedPan, kMaskedPan);
  std::strcpy(r.szAmount, "1250000");
  std::strcpy(r.szRrn, "402112345678");
  std::strcpy(r.szApprovalCode, "654321");
  r.byResponseCode = code;
  r.dwStan = 123;
  std::strcpy(r.szDate, "20240321");
  std::strcpy(r.szTime, "093005");
  return r;
}

}  // namespace rcpt
