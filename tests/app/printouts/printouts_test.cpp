// Settings print-outs through the simulated printer, compared line by line
// with golden transcripts (POSVANE_UPDATE_GOLDEN=1 rewrites them;
// POSVANE_PRINTOUT_DIR=dir keeps the page pictures for a look).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "cfg_file.h"
#include "osal.h"
#include "cfg_services.h"
#include "settings_printouts.h"
#include "sim/printer.h"
#include "sim/sim.h"
#include "ui_env.h"
#include "ui_recp.h"

using namespace uitest;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Copies at most N-1 bytes and never writes the last one, so the field ends in a terminator only
// because every caller passes a zero-initialized struct. Longer text is cut: a 9-byte field keeps
// 8 characters.
template <size_t N>
void put(char (&dst)[N], const char* text) {
  std::strncpy(dst, text, N - 1);
}

// 2024-03-20 09:30:05 local (1403/01/01 in the Jalali calendar).
constexpr int64_t kNowMs = 1710927005000LL;

// The fixture gives each test a data folder, an empty printer, a fixed wall clock and a zeroed
// global settings record, so that printouts depending on time or settings can match the golden
// transcripts exactly.
class Printouts : public UiEnv {
 protected:
  void SetUp() override {
    UiEnv::SetUp();
    // The result is ignored because the folder may already exist from an earlier test.
    mkdir("data", 0700);
    sim::printer::reset();
    sim::clock::set_wall_ms(kNowMs);
    // Clears every settings field so values set by an earlier test cannot reach this test's
    // printout.
    std::memset(&sGVar, 0, sizeof sGVar);
    OsRegSetValue("ro.fac.sn", "SN20240077");
  }

  // The printed body (first page) compared with golden/<name>.txt.
  void expectGolden(const std::string& name) {
    // Only the first page is compared; any later pages of a printout are not checked here.
    auto pages = sim::printer::printed_pages();
    // ASSERT inside a void helper returns only from the helper, so the caller's loop still runs
    // its remaining cases.
    ASSERT_FALSE(pages.empty()) << name;
    const std::string got = readFile(pages[0] + ".txt");
    const std::string path = std::string(PRINTOUT_GOLDEN_DIR) + "/" + name + ".txt";
    // With the update variable set, the transcript is written before it is read back, so the
    // comparison passes and the file holds the new text.
    if (std::getenv("POSVANE_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << got;
    // The page picture is copied by the shell's cp; its exit status is ignored, so a failed copy
    // never fails the test.
    if (const char* keep = std::getenv("POSVANE_PRINTOUT_DIR"))
      (void)std::system(("cp '" + sim::printer::page_png(pages[0]) + "' '" + keep + "/" + name + ".png'").c_str());
    EXPECT_EQ(got, readFile(path)) << name;
  }
  // Searches every printed page, not just the first, so a number that should not be printed is
  // caught on any page.
  bool printedAnywhere(const std::string& text) {
    for (const auto& p : sim::printer::printed_pages())
      if (readFile(p + ".txt").find(text) != std::string::npos) return true;
    return false;
  }
};

// With changed set, the previous ids are also filled, which is the state after a terminal change.
MerchantSpec merchant(bool changed) {
  MerchantSpec m{};
  put(m.szTerminalId, "12345678");
  put(m.szMerchantId, "000000987654321");
  put(m.szShopNameHex, "90A4");
  put(m.szMerchantLine2, "02188776655");
  put(m.szCardReaderCode, "RC-77");
  if (changed) {
    put(m.szPrevTerminalId, "87654321");
    put(m.szPrevMerchantId, "000000111222333");
  }
  return m;
}

// The port and TLS flag are the same for every case; only the medium, address type, IP and DNS
// name vary.
LinkHead head(uint8_t medium, uint8_t addrType, const char* ip, const char* dns) {
  LinkHead h{};
  h.byMedium = medium;
  h.byAddrType = addrType;
  put(h.szIp, ip);
  put(h.szDnsName, dns);
  h.dwPort = 8583;
  h.byTls = 1;
  return h;
}

}  // namespace

TEST_F(Printouts, TerminalSettings) {
  struct Case {
    const char* golden;
    bool changed;
    bool emptyIds;
  } cases[] = {{"terminal-after-change", true, false}, {"terminal-empty-ids", false, true}};
  // The printer is reset for each case, so printed_pages holds only this case's pages and
  // expectGolden reads the right first page.
  for (const auto& c : cases) {
    sim::printer::reset();
    MerchantSpec m = merchant(c.changed);
    if (c.emptyIds) {
      // Zeroing the first byte makes each field an empty string while its other bytes stay; this
      // case checks how the printout lays out empty ids.
      m.szTerminalId[0] = m.szMerchantId[0] = m.szCardReaderCode[0] = m.szShopNameHex[0] = 0;
      m.szMerchantLine2[0] = 0;
    }
    sGVar.merchant = m;
    EXPECT_EQ(printMerchantSpec(m), 1) << c.golden;
    expectGolden(c.golden);
  }
}

TEST_F(Printouts, TransactionLinkPerMedium) {
  struct Case {
    const char* golden;
    uint8_t medium;
    const char* simPin;
    const char* dns;
  } cases[] = {
      {"tran-gprs-no-pin", CONN_GPRS, "", ""},
      {"tran-gprs-pin", CONN_GPRS, "4321", "switch.example"},
      {"tran-wifi", CONN_WIFI, "", ""},
      {"tran-dialup", CONN_DIALUP, "", ""},
      {"tran-lan", CONN_LAN, "", "switch.example"},
  };
  for (const auto& c : cases) {
    sim::printer::reset();
    TranConnConfig l{};
    l.link.head = head(c.medium, 0, "010.001.002.003", c.dns);
    put(l.szSimPin, c.simPin);
    // The spaces around the phone number are stored as they are; the golden transcript records how
    // the printout treats them.
    put(l.link.szPhone, " 02166554433 ");
    sGVar.tranConn = l;
    // Only the global copy gets the interface address; l is passed to the printout without it.
    put(sGVar.tranConn.link.netIf.szIp, "192.168.1.20");
    EXPECT_EQ(printConnectionConfig(merchant(false), l), 1) << c.golden;
    expectGolden(c.golden);
    // Checked on every page in every medium, including the case whose record holds PIN 4321.
    EXPECT_FALSE(printedAnywhere("4321")) << "a SIM PIN is never printed";
  }
}

TEST_F(Printouts, ManagementLinkPerMedium) {
  struct Case {
    const char* golden;
    uint8_t medium, addrType;
    const char* ip;
    const char* dns;
  } cases[] = {
      {"tms-gprs", CONN_GPRS, 0, "010.001.002.004", ""},
      {"tms-lan-dns-unset", CONN_LAN, 1, "", ""},
      {"tms-wifi-no-ip", CONN_WIFI, 0, "", ""},
      {"tms-dialup", CONN_DIALUP, 0, "", ""},
  };
  for (const auto& c : cases) {
    sim::printer::reset();
    TmsConnConfig t{};
    t.link.head = head(c.medium, c.addrType, c.ip, c.dns);
    // The APN is stored with spaces around it; the golden shows how they are printed.
    put(t.szApn, " mtnirancell ");
    put(t.szSimPin, "9876");
    EXPECT_EQ(printTmsConnectionConfig(merchant(false), t), 1) << c.golden;
    expectGolden(c.golden);
    EXPECT_FALSE(printedAnywhere("9876"));
  }
}

TEST_F(Printouts, ChangeTerminalLinkAndDone) {
  struct Case {
    const char* golden;
    uint8_t kind, medium, addrType;
  } cases[] = {
      {"change-link-gprs", PRN_CHANGE_TERM_LINK, CONN_GPRS, 0},
      {"change-link-lan-dns", PRN_CHANGE_TERM_LINK, CONN_LAN, 1},
      {"change-done", PRN_CHANGE_TERM_DONE, CONN_GPRS, 0},
  };
  for (const auto& c : cases) {
    sim::printer::reset();
    ChangeTermConnConfig d{};
    // Address type 1 gets only a DNS name and no IP, type 0 only an IP. For example,
    // change-link-lan-dns has an empty IP and the name change.example.
    d.link = head(c.medium, c.addrType, c.addrType ? "" : "010.001.002.005", c.addrType ? "change.example" : "");
    put(d.szSimPin, "5555");
    sGVar.changeTermConn = d;
    sGVar.merchant = merchant(true);
    // This print's result is not checked; only the transcript and the PIN check judge it.
    printChangeTerminalConnectionConfig(c.kind, merchant(true), d);
    expectGolden(c.golden);
    EXPECT_FALSE(printedAnywhere("5555"));
  }
}

// The version is printed as it reads (the printer lays out mixed text
// itself; a reversed "N4X8" would come out as "8X4N").
TEST_F(Printouts, CashLinkPerMode) {
  struct Case {
    const char* golden;
    uint8_t mode;
    const char* ip;
  } cases[] = {
      {"cash-serial", CASH_SERIAL, "192.168.1.30"},
      {"cash-lan-no-address", CASH_TCP_LAN, ""},
      {"cash-wifi", CASH_TCP_WIFI, "192.168.1.30"},
  };
  for (const auto& c : cases) {
    sim::printer::reset();
    CashConnConfig p{};
    p.byLinkMode = c.mode;
    p.wPort = 1024;
    put(p.netIf.szIp, c.ip);
    EXPECT_EQ(printCashConnectionConfig(p), 1) << c.golden;
    expectGolden(c.golden);
  }
}

// No configuration file is written in this test, so the two report readers are expected to return
// 0 and no page may reach the printer.
TEST_F(Printouts, UnreadableFilesPrintNothing) {
  EXPECT_EQ(printTerminalConfigReport(1), 0);
  EXPECT_EQ(printConnectionConfigReport(), 0);
  printChangeTerminalConnectionConfigReport(PRN_CHANGE_TERM_LINK);
  EXPECT_TRUE(sim::printer::printed_pages().empty());
}

TEST_F(Printouts, WithoutPrinterTheLinesAreShown) {
  // With no printer, the printout shows its lines on screen. The scripted Enter leaves that view,
  // after which printMerchantSpec is expected to return 0.
  overrides().noPrinter = 1;
  script({"enter"});
  sGVar.merchant = merchant(false);
  EXPECT_EQ(printMerchantSpec(merchant(false)), 0);  // the view left with Enter
  EXPECT_TRUE(sim::printer::printed_pages().empty());
  bool shownId = false;
  // asciiDigits turns the drawn digits into ASCII before the search, so the terminal id is found
  // whatever digit forms were drawn.
  for (const auto& d : drawnTexts()) shownId |= asciiDigits(d.text).find("12345678") != std::string::npos;
  EXPECT_TRUE(shownId);
  EXPECT_EQ(g_byPrintFooter, 1);
}

// The menu's print-out rows print the saved records (the management link
// the live one), each exactly as its print-out does.
TEST_F(Printouts, MenuEventsPrintTheirSettings) {
  const MerchantSpec m = merchant(false);
  // The menu events read the saved files, so each save must succeed before any case runs.
  ASSERT_EQ(cfgFile_UpdateMerchantSpec(&m), 1);
  const TermConfig t{};
  ASSERT_EQ(cfgFile_UpdateTerminalConfig(&t), 1);
  TranConnConfig l{};
  l.link.head = head(CONN_LAN, 0, "010.001.002.003", "");
  ASSERT_EQ(cfgFile_UpdateTranConnConfig(&l), 1);
  ChangeTermConnConfig d{};
  d.link = head(CONN_GPRS, 0, "010.001.002.005", "");
  ASSERT_EQ(cfgFile_UpdateChangeTerminalConnConfig(&d), 1);
  sGVar.merchant = m;
  // The management link is set only in sGVar, not saved, matching event 43, whose direct call
  // reads sGVar.
  sGVar.tmsConn.link.head = head(CONN_GPRS, 0, "010.001.002.004", "");
  put(sGVar.tmsConn.szApn, "mtnirancell");
  // Each menu event number is paired with the direct call whose pages it must reproduce.
  const std::pair<int, std::function<void()>> cases[] = {
      {33, [] { printTerminalConfigReport(1); }},
      {34, [] { printConnectionConfigReport(); }},
      {38, [] { printChangeTerminalConnectionConfigReport(PRN_CHANGE_TERM_LINK); }},
      {43, [] { printTmsConnectionConfig(sGVar.merchant, sGVar.tmsConn); }},
  };
  const auto printed = [] {
    std::string all;
    // A form feed follows each page, so the same text split over pages differently also makes the
    // two strings differ.
    for (const auto& p : sim::printer::printed_pages()) all += readFile(p + ".txt") + "\f";
    return all;
  };
  for (const auto& [event, direct] : cases) {
    sim::printer::reset();
    // Each event must return 0 and print something. The printer is then cleared and the direct
    // call must print the same pages byte for byte.
    EXPECT_EQ(handelMenueEvent(event), 0);
    const std::string byMenu = printed();
    EXPECT_NE(byMenu, "") << event;
    sim::printer::reset();
    direct();
    EXPECT_EQ(byMenu, printed()) << event;
  }
}
