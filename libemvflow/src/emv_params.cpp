// Kernel parameter files: the file-name table, the contactless AID list built
// from the AID file, terminal and AID parameters written as data elements,
// the DCC currency swap, the currency text and the ICS defaults.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emvflow_internal.h"
#include "tamrix.h"

namespace emvflow {
namespace {

// The kernel's file-name table as the library last built or fetched it.
EmvFileName stEmvFileName;
// Entry Point's AID list for the contactless transaction in progress.
std::vector<EntryAid> g_app_pTermAidList;
// The terminal's currency while a DCC currency stands in for one read.
uint8_t g_keptCurrency[2];
bool g_currencyKept = false;

// Slots of the table beyond those the kernel's header names.
constexpr int kSlotRuPayServices = 11;
constexpr int kSlotRuPayAcqKeys = 12;
constexpr int kKernelInitSlots = 14;  // EMV_iKernelInit: slots 0-13
constexpr int kInitEmvSlots = 11;     // InitEmv: slots 0-10

constexpr const char* kFiles[15] = {
    "xxxx\\F_tmpara.dat", "xxxx\\F_ics.dat",    "xxxx\\F_capk.dat",   "xxxx\\F_tmaid.dat", "xxxx\\F_blcard.dat",
    "xxxx\\F_blcert.dat", "xxxx\\F_log.dat",    "xxxx\\F_fail.dat",   "xxxx\\F_binA.dat",  "xxxx\\F_binB.dat",
    "xxxx\\F_binC.dat",   "xxxx\\F_srdata.dat", "xxxx\\F_prmacq.dat", "xxxx\\F_prmacq.dat", ""};
constexpr const char* kAidContact = "xxxx\\F_tmaid.dat";
constexpr const char* kAidContactless = "xxxx\\F_tmaidl.dat";

// A slot of the table: the platform's path of `name`, NUL-padded.
void set_slot(EmvFileName* t, int slot, const char* name) {
  char path[300];
  std::snprintf(path, sizeof path, "%s", name);
  QDPos_GetFilePath(path);
  std::memset(t->szFile[slot], 0, sizeof t->szFile[slot]);
  std::memcpy(t->szFile[slot], path, strnlen(path, sizeof t->szFile[slot] - 1));
}

void build_table(int slots) {
  std::memset(&stEmvFileName, 0, sizeof stEmvFileName);
  for (int i = 0; i < slots; i++) set_slot(&stEmvFileName, i, kFiles[i]);
}

// The kernel's file is not there yet (so it is created, never replaced).
bool missing(const char* path) { return qd_access(path, 0) != 0; }

// Points the kernel's AID slot at another AID file.
void set_aid_slot(const char* name) {
  EMV_GetFileName(&stEmvFileName);
  set_slot(&stEmvFileName, EMV_FILE_AID, name);
  EMV_SetFileName(&stEmvFileName);
  ELOG("stEmvFileName.szFile_AID =%s\r\n", stEmvFileName.szFile[EMV_FILE_AID]);
}

// The contact kernel's default options; one entry says whether a PIN may
// be bypassed.
EmvIcs default_ics() {
  EmvIcs ics;
  std::memset(ics.options, '1', sizeof ics.options);
  ics.options[EMV_ICS_PIN_BYPASS] = '0';
  return ics;
}

bool save(const char* tag, const uint8_t* v, size_t n) { return save_data(tag, Bytes(v, v + n)); }

}  // namespace

// The header's records are the kernel's.
static_assert(sizeof(EmvTerminalRecord) == sizeof(EmvTermParam) &&
                  offsetof(EmvTerminalRecord, country_code) == offsetof(EmvTermParam, countryCode) &&
                  offsetof(EmvTerminalRecord, currency) == offsetof(EmvTermParam, currency) &&
                  offsetof(EmvTerminalRecord, dtdol_len) == offsetof(EmvTermParam, dtdolLen) &&
                  offsetof(EmvTerminalRecord, ttq) == offsetof(EmvTermParam, ttq),
              "terminal record");
static_assert(sizeof(EmvAidRecord) == sizeof(EmvAidParam) &&
                  offsetof(EmvAidRecord, cl_floor_limit) == offsetof(EmvAidParam, clFloor) &&
                  offsetof(EmvAidRecord, x9F1D) == offsetof(EmvAidParam, x9F1D) &&
                  offsetof(EmvAidRecord, kernel_id) == offsetof(EmvAidParam, kernelId),
              "AID record");

std::string file_name(int slot) { return std::string(stEmvFileName.szFile[slot], strnlen(stEmvFileName.szFile[slot], 32)); }

bool term_param(EmvTermParam* out) { return Emv_GetTerminalParam(out) == 0; }

// The AID file's record of the AID the kernel selected (4F, else 9F06).
bool aid_param(EmvAidParam* out) {
  Bytes aid = kernel_data("4F");
  if (aid.empty()) aid = kernel_data("9F06");
  int len = 0;
  return !aid.empty() && EMV_GetAid(aid.data(), static_cast<int>(aid.size()), out, &len) == 0;
}

// Entry Point's list from the file in the AID slot: one entry per record.
void build_rf_aid_list() {
  g_app_pTermAidList.clear();
  EMV_GetFileName(&stEmvFileName);
  const std::string path = file_name(EMV_FILE_AID);
  int count = 0;
  if (Ex_File_GetRecSum(path.c_str(), &count) != 0 || count <= 0) return;
  for (int n = 1; n <= count; n++) {
    EmvAidParam rec;
    if (Ex_File_ReadRecByName(path.c_str(), n, &rec) != 0) continue;
    EntryAid e;
    std::memset(&e, 0, sizeof e);
    e.aidLen = rec.aidLen <= 16 ? rec.aidLen : 16;
    std::memcpy(e.aid, rec.aid, e.aidLen);
    e.partialSelect = rec.partialSelect;
    e.kernelId = rec.kernelId;
    static const uint8_t kFlagged[2][5] = {{0xA0, 0x00, 0x00, 0x07, 0x16}, {0x50, 0x16, 0x49, 0xFF, 0x20}};
    for (const auto& prefix : kFlagged)
      if (e.aidLen >= 5 && std::memcmp(e.aid, prefix, 5) == 0) e.flag = 1;
    g_app_pTermAidList.push_back(e);
  }
  ELOG("LC_vInitAid AidCount= [%d]", static_cast<int>(g_app_pTermAidList.size()));
}

const std::vector<EntryAid>& rf_aid_list() { return g_app_pTermAidList; }
void free_rf_aid_list() { g_app_pTermAidList.clear(); }

}  // namespace emvflow

using namespace emvflow;

extern "C" {

int EMV_iKernelInit(void) {
  build_table(kKernelInitSlots);
  int r = EMV_SetFileName(&stEmvFileName);
  if (r != 0) return r;
  set_aid_slot(kAidContactless);
  if (missing(file_name(EMV_FILE_AID).c_str())) Init_AID();
  set_aid_slot(kAidContact);
  if (missing(file_name(EMV_FILE_AID).c_str())) Init_AID();
  if (missing(file_name(EMV_FILE_CAPK).c_str())) Init_CAPK();
  char drl[64] = "xxxx\\F_DRL.dat";
  QDPos_GetFilePath(drl);
  if (missing(drl)) Init_DRL();
  if (missing(file_name(kSlotRuPayServices).c_str())) RuPay_iInitServiceFile();
  if (missing(file_name(kSlotRuPayAcqKeys).c_str())) RuPay_iInitPRMacqKeyFile();
  return 0;
}

int InitEmv(void) {
  build_table(kInitEmvSlots);
  int r = EMV_SetFileName(&stEmvFileName);
  if (r == 0) ExportICS();
  return r;
}

int EMVAPI_SetAidFileName(int kind) {
  if (kind == 0 || kind == 1)
    set_aid_slot(kAidContact);
  else if (kind == 2)
    set_aid_slot(kAidContactless);
  else
    ELOG("stEmvFileName.szFile_AID =%s\r\n", stEmvFileName.szFile[EMV_FILE_AID]);
  return 0;
}

int ResetAidFileName(int pageResult) {
  if (pageResult == 3) set_aid_slot(kAidContact);
  if (pageResult == 4) set_aid_slot(kAidContactless);
  return 0;
}

int EMV_Rf_InitAid(void) {
  build_rf_aid_list();
  return static_cast<int>(rf_aid_list().size());
}
int LC_EMV_iGetSupportAidCount(void) { return static_cast<int>(rf_aid_list().size()); }
const void* LC_EMV_pstGetTermSupportAid(void) { return rf_aid_list().empty() ? nullptr : rf_aid_list().data(); }
void LC_vDestroyAid(void) { free_rf_aid_list(); }

// The terminal's parameters as data elements, for the kernels that do not
// read the parameter file themselves.
int emvapi_set_terminalparam(const void* p) {
  if (!p) return -1;
  const auto* t = static_cast<const EmvTermParam*>(p);
  save("9F01", t->acquirerId, 6);
  save("9F1C", t->terminalId, 8);
  save("9F16", t->merchantId, 15);
  save("9F4E", reinterpret_cast<const uint8_t*>(t->merchantName), strnlen(t->merchantName, sizeof t->merchantName));
  if (t->dtdolLen) save("B3", t->dtdol, t->dtdolLen <= sizeof t->dtdol ? t->dtdolLen : sizeof t->dtdol);
  save("9F40", t->addCap, 5);
  save("9F39", &t->posEntry, 1);
  save("9F1A", t->countryCode, 2);
  save("9F35", &t->termType, 1);
  save("9F1E", t->ifdSerial, 8);
  save("5F2A", t->currency, 2);
  return 0;
}

// The AID's parameters as data elements; optional ones only when given.
int emvapi_set_aidparam(const void* p) {
  if (!p) return -1;
  const auto* a = static_cast<const EmvAidParam*>(p);
  if (a->x5F36Len) save("5F36", &a->x5F36, 1);
  if (a->x9F3CLen) save("9F3C", a->x9F3C, 2);
  if (a->x9F3DLen) save("9F3D", &a->x9F3D, 1);
  if (a->x9F1DLen) save("9F1D", a->x9F1D, 8);
  save("9F09", a->appVer, 2);
  save("9F1B", a->floorLimit, 4);
  save("DF11", a->tacDefault, 5);
  save("DF12", a->tacOnline, 5);
  save("DF13", a->tacDenial, 5);
  if (a->ddolLen) save("DF14", a->ddol, a->ddolLen <= sizeof a->ddol ? a->ddolLen : sizeof a->ddol);
  save("DF15", a->threshold, 4);
  save("DF16", &a->maxTargetPct, 1);
  save("DF17", &a->targetPct, 1);
  const uint8_t onlinePin = a->onlinePin == '1' ? 1 : a->onlinePin == '0' ? 0 : a->onlinePin;
  save("DF18", &onlinePin, 1);
  save("DF21", a->clCvmLimit, 6);
  save("DF19", a->clFloor, 6);
  save("DF20", a->clTranLimit, 6);
  save("9F7B", a->tranLimitEC, 6);
  if (a->pinBypass == 1) {
    const uint8_t one = 1;
    save("DF8407", &one, 1);
    g_bypassFlag = 1;
  }
  return 0;
}

// A DCC read: the cardholder's currency stands in the terminal parameters
// until set_default_currency puts the terminal's back.
int set_dcc_currency(const uint8_t code[2]) {
  if (!code || (code[0] == 0 && code[1] == 0)) return 0;
  EmvTermParam t;
  if (Emv_GetTerminalParam(&t) != 0) return -1;
  std::memcpy(g_keptCurrency, t.currency, 2);
  g_currencyKept = true;
  std::memcpy(t.currency, code, 2);
  return Emv_SetTerminalParam(&t);
}

int set_default_currency(void) {
  if (!g_currencyKept) return 0;
  EmvTermParam t;
  if (Emv_GetTerminalParam(&t) != 0) return -1;
  std::memcpy(t.currency, g_keptCurrency, 2);
  g_currencyKept = false;
  return Emv_SetTerminalParam(&t);
}

// The text shown after amounts for the transaction's currency.
const char* get_CurCode(void) {
  static char text[5];
  Bytes code = kernel_data("5F2A");
  if (code.size() != 2) {
    EmvTermParam t;
    code = Emv_GetTerminalParam(&t) == 0 ? Bytes(t.currency, t.currency + 2) : Bytes{0, 0};
  }
  struct Currency {
    uint16_t code;
    const char* text;
  };
  static const Currency kCurrencies[] = {{0x0840, "$"},   {0x0156, "RMB"}, {0x0978, "EUR"}, {0x0826, "GBP"},
                                         {0x0392, "JPY"}, {0x0643, "RBS"}, {0x0356, "RS"},  {0x0566, "NGN"},
                                         {0x0410, "WON"}, {0x0620, "PTE"}};
  const uint16_t c = static_cast<uint16_t>(code[0] << 8 | code[1]);
  std::snprintf(text, sizeof text, "%s", " ");
  for (const auto& k : kCurrencies)
    if (k.code == c) std::snprintf(text, sizeof text, "%s", k.text);
  return text;
}

int ExportICS(void) { return Emv_SetICS(default_ics()); }

int emvapi_ibypass_Config(int flag) {
  const char want = static_cast<char>('0' + flag);
  EmvIcs ics;
  if (Emv_GetICS(&ics) != 0) {
    // No readable record: the defaults, with the switch as asked.
    ics = default_ics();
    ics.options[EMV_ICS_PIN_BYPASS] = want;
    return Emv_SetICS(ics);
  }
  if (ics.options[EMV_ICS_PIN_BYPASS] == want) return 0;  // already as asked
  ics.options[EMV_ICS_PIN_BYPASS] = want;
  return Emv_SetICS(ics);
}

}  // extern "C"
