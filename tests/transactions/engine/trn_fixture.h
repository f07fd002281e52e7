// A terminal for the transaction tests: its own root and ./data, virtual
// time, a serial number, the PIN pad's data key of index 1, and merchant
// and link settings in sGVar.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "cfg_records.h"
#include "dmg_ped.h"
#include "osal.h"
#include "osal_ped.h"
#include "sim/sim.h"
#include "openssl_cmd.h"
#include "temp_root.h"

namespace trntest {

constexpr char kSerial[] = "SN0042";
// Two-key triple-DES data key of index 1 (track and voucher cipher).
constexpr uint8_t kDataKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
constexpr char kDataKeyHex[] = "0123456789abcdeffedcba9876543210";

inline std::string Hex(const void* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(p)[i]);
    s += b;
  }
  return s;
}
inline std::string Hex(const std::string& s) { return Hex(s.data(), s.size()); }

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
inline bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

template <size_t N>
void Set(char (&dst)[N], const char* s) {
  std::memset(dst, 0, N);
  std::strncpy(dst, s, N - 1);
}

class TrnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.open("posvane-trn", true);
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(0, mkdir("data", 0700));
    sim::clock::set_virtual(true);
    simctl::ped::reset();
    ASSERT_EQ(0, OsRegSetValue("ro.fac.sn", kSerial));
    ASSERT_EQ(0, dmgPed_Inject3DesPlainKey(4, 1, kDataKey, nullptr));
    std::memset(&sGVar, 0, sizeof sGVar);
    MerchantSpec& m = sGVar.merchant;
    Set(m.szTerminalId, "12345678");
    Set(m.szMerchantId, "123456789012345");
    Set(m.szPrevTerminalId, "87654321");
    Set(m.szTopupTerminalId, "22223333");
    Set(m.szTopupMerchantId, "444455556666777");
    Set(m.szShopNameHex, "a0a1");
    LinkHead& link = sGVar.tranConn.link.head;
    Set(link.szIp, "127.000.000.001");
    link.dwPort = 1;
    link.byMedium = CONN_LAN;
    Set(link.szNiiText[0], "0003");  // purchase and balance
    Set(link.szNiiText[1], "0004");  // bill
    Set(link.szNiiText[2], "0005");  // charge
    Set(link.szNiiText[3], "0006");  // top-up
    sGVar.terminal.dwTrnSerial = 122;
  }
  void TearDown() override {
    simctl::ped::reset();
    temp_.close();
  }
  // What `openssl enc -des-ede` makes of the data under the data key.
  static std::string OpensslDesEde(const std::string& data, bool decrypt) {
    return testsupport::OpensslEnc(".", "des-ede-ecb", kDataKeyHex, data, decrypt);
  }
  testsupport::TempRoot temp_;
  std::string dir_;
};

}  // namespace trntest
