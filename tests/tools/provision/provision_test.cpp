// The provisioning tool takes the root's name as it stands: no character of
// it reaches a shell, and the files it writes are the user's only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cfg_records.h"
#include "run_command.h"
#include "sys.h"
#include "temp_root.h"

namespace {

// The text as one single-quoted shell word.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Provision, RootNameWithQuotesAndCommandTextIsJustAName) {
  const std::string dir = testsupport::make_temp_dir("provision");
  ASSERT_FALSE(dir.empty());
  const std::string root = dir + "/shop 'a'$(touch pwned)'b' root";
  // A key file an earlier run left readable by others.
  std::filesystem::create_directories(root + "/sim");
  std::ofstream(root + "/sim/ped-keys") << "old\n";
  ::chmod((root + "/sim/ped-keys").c_str(), 0644);

  const auto r = testsupport::run_command("cd " + quoted(dir) + " && umask 022 && " POSVANE_RUN_PREFIX +
                                          quoted(POSVANE_PROVISION) + " " + quoted(root) + " 4000 2>&1");
  EXPECT_EQ(r.exit_code(), 0) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
  for (const char* f : {"/data/CONNCONFIG.TXT", "/data/MERCHANTCFG.DAT", "/data/TERMCONFIG.DAT", "/sim/ped-keys"})
    EXPECT_EQ(modeOf(root + f), 0600u) << f;
  testsupport::remove_temp_dir(dir);
}

// The tool run on the root `dir` for a switch on port 4000.
testsupport::CommandResult provisionRoot(const std::string& dir) {
  return testsupport::run_command(POSVANE_RUN_PREFIX + quoted(POSVANE_PROVISION) + " " + quoted(dir) + " 4000 2>&1");
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The reversal receipt's notice ends with the support number: the test
// terminal gets a test number where none is set, and keeps one that is.
TEST(Provision, FillsAnEmptySupportPhoneAndKeepsASetOne) {
  const std::string dir = testsupport::make_temp_dir("provision");
  ASSERT_FALSE(dir.empty());
  const auto provision = [&] { return provisionRoot(dir); };
  auto r = provision();  // the settings file is made with its defaults, the number empty
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  std::string ini = readAll(dir + "/data/settings.ini");
  EXPECT_NE(ini.find("\nsupport_phone = 021-00000000\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("supervisor_password = 4812"), std::string::npos) << ini;  // the rest kept
  EXPECT_EQ(modeOf(dir + "/data/settings.ini"), 0600u);

  const size_t at = ini.find("021-00000000");
  ini.replace(at, 12, "0912 555 0101");
  std::ofstream(dir + "/data/settings.ini") << ini;
  r = provision();
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  EXPECT_EQ(readAll(dir + "/data/settings.ini"), ini);
  testsupport::remove_temp_dir(dir);
}

// The test terminal has the link hardware of a counter terminal, so every
// link type can be chosen from the menus, and a machine model the program's
// model table knows; a property the root already names is kept as it is,
// and a second run adds nothing.
TEST(Provision, FitsTheLinkHardwareAndKeepsWhatTheRootSays) {
  const std::string dir = testsupport::make_temp_dir("provision");
  ASSERT_FALSE(dir.empty());
  std::filesystem::create_directories(dir + "/sim");
  std::ofstream(dir + "/sim/properties") << "ro.fac.sn=OWN0042\nro.fac.wifi=0";  // no final newline
  const auto provision = [&] { return provisionRoot(dir); };
  auto r = provision();
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  const std::string props = readAll(dir + "/sim/properties");
  EXPECT_EQ(props, "ro.fac.sn=OWN0042\nro.fac.wifi=0\nro.fac.eth=1\nro.fac.modem=1\nro.fac.radio=1\n"
                   "ro.fac.battery=1\nro.fac.mach=S8\n");
  EXPECT_GT(MidModelCode("S8"), 0);
  r = provision();
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  EXPECT_EQ(readAll(dir + "/sim/properties"), props);
  testsupport::remove_temp_dir(dir);
}

// Top-ups and charges carry the provider's identity for them from the
// start; identities the terminal already holds are kept.
TEST(Provision, GivesTheTopUpIdentitiesAndKeepsSetOnes) {
  const std::string dir = testsupport::make_temp_dir("provision");
  ASSERT_FALSE(dir.empty());
  const auto provision = [&] { return provisionRoot(dir); };
  const auto merchant = [&] {
    MerchantSpec m{};
    std::ifstream(dir + "/data/MERCHANTCFG.DAT", std::ios::binary).read(reinterpret_cast<char*>(&m), sizeof m);
    return m;
  };
  auto r = provision();
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  MerchantSpec m = merchant();
  EXPECT_STREQ(m.szTopupTerminalId, "87654321");
  EXPECT_STREQ(m.szTopupMerchantId, "000000000654321");
  EXPECT_STREQ(m.szTerminalId, "10203040");

  std::snprintf(m.szTopupTerminalId, sizeof m.szTopupTerminalId, "%s", "11223344");
  std::snprintf(m.szTopupMerchantId, sizeof m.szTopupMerchantId, "%s", "000000000000777");
  std::ofstream(dir + "/data/MERCHANTCFG.DAT", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(&m), sizeof m);
  r = provision();
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  m = merchant();
  EXPECT_STREQ(m.szTopupTerminalId, "11223344");
  EXPECT_STREQ(m.szTopupMerchantId, "000000000000777");
  testsupport::remove_temp_dir(dir);
}

// The status bar finds the project's pictures in the root (a second run
// brings them up to date), and the platform's application list holds the
// program with the keys it is read by, naming the program file beside it.
TEST(Provision, InstallsTheStatusBarPicturesAndTheApplicationEntry) {
  namespace fs = std::filesystem;
  const std::string dir = testsupport::make_temp_dir("provision");
  ASSERT_FALSE(dir.empty());
  fs::create_directories(dir + "/res/statusbar_icon");
  std::ofstream(dir + "/res/statusbar_icon/wifi0.png") << "stale";
  auto r = provisionRoot(dir);
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  const fs::path pictures = fs::path(POSVANE_SOURCE_DIR) / "res" / "statusbar_icon";
  int seen = 0;
  for (const auto& e : fs::directory_iterator(pictures)) {
    ++seen;
    EXPECT_EQ(readAll(dir + "/res/statusbar_icon/" + e.path().filename().string()), readAll(e.path().string()))
        << e.path().filename();
  }
  EXPECT_GT(seen, 0);

  const std::string info = readAll(dir + "/data/appinfo/POSVANE/appinfo");
  for (const char* line : {"[app]\n", "\nid = POSVANE\n", "\nname = posvane\n", "\nbin = posvane\n", "\nvender = ",
                           "\nversion = "})
    EXPECT_NE(info.find(line), std::string::npos) << line << " in\n" << info;
  EXPECT_TRUE(fs::is_symlink(dir + "/posvane"));
  EXPECT_EQ(fs::read_symlink(dir + "/posvane").filename(), "posvane");
  r = provisionRoot(dir);  // the link is made again, not refused
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  testsupport::remove_temp_dir(dir);
}

// The terminal trusts the CA in "CERT.PEM" (and "CERT_TMS.PEM") and the
// switch is given a certificate it signed for 127.0.0.1 and its key, as the
// openssl command checks them. A second run keeps them; a trust file that no
// longer signs the switch's certificate gets a new set that does. The CA's
// own key is nowhere in the root.
TEST(Provision, MakesTheTlsFilesOfTheLinksAndTheSwitch) {
  const std::string dir = testsupport::make_temp_dir("provision");
  ASSERT_FALSE(dir.empty());
  const std::string in = "cd " + quoted(dir) + " && ";
  const auto verified = [&] {
    return testsupport::shell(in + "openssl verify -CAfile CERT.PEM -verify_ip 127.0.0.1 -purpose sslserver "
                                   "switch-tls.pem 2>&1");
  };
  const auto files = [&] {
    std::string all;
    for (const char* f : {"/CERT.PEM", "/CERT_TMS.PEM", "/switch-tls.pem", "/switch-tls.key"}) all += readAll(dir + f);
    return all;
  };
  auto r = provisionRoot(dir);
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  EXPECT_EQ(verified(), "switch-tls.pem: OK\n");
  EXPECT_EQ(readAll(dir + "/CERT_TMS.PEM"), readAll(dir + "/CERT.PEM"));
  const std::string public_of_cert = testsupport::shell(in + "openssl x509 -noout -pubkey -in switch-tls.pem");
  EXPECT_NE(public_of_cert.find("BEGIN PUBLIC KEY"), std::string::npos);
  EXPECT_EQ(testsupport::shell(in + "openssl pkey -pubout -in switch-tls.key"), public_of_cert);
  EXPECT_NE(testsupport::shell(in + "openssl pkey -noout -text -in switch-tls.key").find("Private-Key: (2048 bit"),
            std::string::npos);  // RSA, for a TLS 1.0 client with RSA key exchange
  EXPECT_EQ(modeOf(dir + "/switch-tls.key"), 0600u);
  EXPECT_EQ(testsupport::shell("grep -rl 'PRIVATE KEY' " + quoted(dir)), dir + "/switch-tls.key\n");

  const std::string first = files();
  r = provisionRoot(dir);
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  EXPECT_EQ(files(), first);

  ASSERT_EQ(testsupport::run_command(in + "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out "
                                          "CERT.PEM -days 2 -subj /CN=other 2>&1 && rm other.key")
                .exit_code(),
            0);
  EXPECT_NE(verified(), "switch-tls.pem: OK\n");
  r = provisionRoot(dir);
  ASSERT_EQ(r.exit_code(), 0) << r.out;
  EXPECT_EQ(verified(), "switch-tls.pem: OK\n");
  EXPECT_EQ(readAll(dir + "/CERT_TMS.PEM"), readAll(dir + "/CERT.PEM"));
  EXPECT_NE(files(), first);
  testsupport::remove_temp_dir(dir);
}

// The links' TLS flags are the terminal's: plain in a new root, and what the
// link menus set is kept when the root is prepared again.
TEST(Provision, KeepsTheTlsFlagsOfTheLinks) {
  const std::string dir = testsupport::make_temp_dir("provision");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(provisionRoot(dir).exit_code(), 0);
  TranConnConfig tran{};
  ChangeTermConnConfig change{};
  const auto read = [&] {
    std::ifstream(dir + "/data/CONNCONFIG.TXT", std::ios::binary).read(reinterpret_cast<char*>(&tran), sizeof tran);
    std::ifstream(dir + "/data/CHANGETERMCONNCONFIG.TXT", std::ios::binary)
        .read(reinterpret_cast<char*>(&change), sizeof change);
  };
  read();
  EXPECT_EQ(tran.link.head.byTls, 0);
  EXPECT_EQ(change.link.byTls, 0);
  tran.link.head.byTls = 1;
  change.link.byTls = 1;
  std::ofstream(dir + "/data/CONNCONFIG.TXT", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(&tran), sizeof tran);
  std::ofstream(dir + "/data/CHANGETERMCONNCONFIG.TXT", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(&change), sizeof change);
  ASSERT_EQ(provisionRoot(dir).exit_code(), 0);
  tran = {};
  change = {};
  read();
  EXPECT_EQ(tran.link.head.byTls, 1);
  EXPECT_EQ(change.link.byTls, 1);
  EXPECT_EQ(tran.link.head.dwPort, 4000u);
  testsupport::remove_temp_dir(dir);
}

}  // namespace
