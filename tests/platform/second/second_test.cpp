// Stand-ins of the second platform: path prefixes, flash semantics, ciphers
// against published vectors and ini profiles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "osl_pub.h"
#include "qd_driver.h"
#include "sim/sim.h"
#include "temp_root.h"

namespace {

// Each test gets its own fresh temporary root. The qd_, osl_ and profile calls below resolve their
// names under it, as the access checks on root_ show, so files from one test never reach another.
class Second : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.open("second", false);
    // An empty string from open means no root was set up, so the test stops before any file call
    // is made.
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { temp_.close(); }
  testsupport::TempRoot temp_;
  std::string root_;
};

TEST_F(Second, PrefixesMapToFoldersUnderTheRoot) {
  // Backslash separates folders in these names. Each prefix must become a real folder of the same
  // name under the root, which the three access checks confirm.
  for (const char* name : {"xxxx\\a.dat", "data\\sysCfg.ini", "appm\\appm.ini"}) {
    int fd = qd_file_open(name, O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(qd_file_write(fd, "hi", 2), 2);
    qd_file_close(fd);
  }
  EXPECT_EQ(access((root_ + "/xxxx/a.dat").c_str(), F_OK), 0);
  EXPECT_EQ(access((root_ + "/data/sysCfg.ini").c_str(), F_OK), 0);
  EXPECT_EQ(access((root_ + "/appm/appm.ini").c_str(), F_OK), 0);
  // After the unlink the file is gone, so opening it without O_CREAT has to fail with a negative
  // result.
  EXPECT_EQ(qd_file_unlink("xxxx\\a.dat"), 0);
  EXPECT_LT(qd_file_open("xxxx\\a.dat", O_RDONLY, 0), 0);
}

// Every name is a file under the root; a name that would climb out of it
// is refused as a bad name is, and nothing is written outside.
TEST_F(Second, NamesStayInsideTheRoot) {
  // A bare name and a name with a leading backslash both land directly under the root. The leading
  // separator does not make the name absolute on the host.
  for (const char* name : {"plain.dat", "\\setting.ini"}) {
    int fd = qd_file_open(name, O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << name;
    qd_file_close(fd);
  }
  EXPECT_EQ(access((root_ + "/plain.dat").c_str(), F_OK), 0);
  EXPECT_EQ(access((root_ + "/setting.ini").c_str(), F_OK), 0);

  // The target is a sibling of the root. For a root of /tmp/r, outside is /tmp/r-outside and base
  // is r-outside. Each name climbs one level above the root, with either separator, either
  // directly or through xxxx.
  const std::string outside = root_ + "-outside";
  const std::string base = outside.substr(outside.rfind('/') + 1);
  for (const std::string& name : {"..\\" + base, "xxxx\\..\\..\\" + base, "/../" + base, "xxxx/../../" + base}) {
    EXPECT_EQ(qd_file_open(name.c_str(), O_RDWR | O_CREAT, 0600), -1) << name;
    EXPECT_EQ(qd_file_unlink(name.c_str()), -1) << name;
    // The profile writer and the block writer are checked too, not only open and unlink. Each must
    // refuse the same names with -1.
    EXPECT_EQ(write_profile_string("s", "k", "v", name.c_str()), -1) << name;
    EXPECT_EQ(File_WriteBlockByName(name.c_str(), 0, "x", 1), -1) << name;
    // A file created outside fails the test here. The unlink then removes it, so the next name
    // starts from nothing.
    EXPECT_NE(access(outside.c_str(), F_OK), 0) << name;
    unlink(outside.c_str());
  }
}

// Fresh flash reads as 0xFF, a write can only clear bits, and only an erase sets bits back.
TEST_F(Second, FlashErasesWholePagesAndWritesOnlyClearBits) {
  std::vector<unsigned char> buf(16);
  ASSERT_EQ(qd_onchip_flash_read(buf.data(), 0x7000, 16), 0);
  EXPECT_EQ(buf, std::vector<unsigned char>(16, 0xFF));  // new flash is erased
  const unsigned char a[2] = {0x0F, 0xF0}, b[2] = {0x3C, 0x3C};
  ASSERT_EQ(qd_onchip_flash_write(a, 0x7010, 2), 0);
  // Without an erase the second write ANDs with what is there: 0x0F & 0x3C = 0x0C and 0xF0 & 0x3C
  // = 0x30, the values checked below.
  ASSERT_EQ(qd_onchip_flash_write(b, 0x7010, 2), 0);  // no erase between: AND
  ASSERT_EQ(qd_onchip_flash_read(buf.data(), 0x7010, 2), 0);
  EXPECT_EQ(buf[0], 0x0C);
  EXPECT_EQ(buf[1], 0x30);
  // The erase starts from an address inside the page, not at its start. Yet 0x7010 is reset as
  // well, so the erase covers the whole page that holds the address.
  ASSERT_EQ(qd_onchip_flash_erase(0x7FF0, 1), 0);  // erases the page 0x7000..0x7FFF
  ASSERT_EQ(qd_onchip_flash_read(buf.data(), 0x7010, 2), 0);
  EXPECT_EQ(buf[0], 0xFF);
  // Two bytes from the last byte would run one byte past QD_FLASH_SIZE. The whole read is refused
  // rather than cut short.
  EXPECT_EQ(qd_onchip_flash_read(buf.data(), QD_FLASH_SIZE - 1, 2), -1);  // past the end
}

TEST_F(Second, CiphersMatchPublishedVectors) {
  // FIPS 81 / classic DES vector; SP 800-67 TDES; FIPS 197 AES-128.
  const unsigned char desKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const unsigned char pt[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const unsigned char ct[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  unsigned char out[16], back[16];
  // The first argument picks the direction: 0 yields the cipher text, 1 turns it back. The last
  // argument is the key length, 8 here and 16 below.
  ASSERT_EQ(RunDes(0, 0, pt, out, 8, desKey, 8), 0);
  EXPECT_EQ(0, std::memcmp(out, ct, 8));
  ASSERT_EQ(RunDes(1, 0, out, back, 8, desKey, 8), 0);
  EXPECT_EQ(0, std::memcmp(back, pt, 8));
  // A double-length key with equal halves is single DES.
  unsigned char k16[16];
  std::memcpy(k16, desKey, 8);
  std::memcpy(k16 + 8, desKey, 8);
  ASSERT_EQ(RunDes(0, 0, pt, out, 8, k16, 16), 0);
  EXPECT_EQ(0, std::memcmp(out, ct, 8));
  // A length of 7 is not a whole 8-byte block, so it is refused with -1.
  EXPECT_EQ(RunDes(0, 0, pt, out, 7, desKey, 8), -1);

  const unsigned char aesKey[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                    0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
  const unsigned char aesPt[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                   0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  const unsigned char aesCt[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                   0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
  // Direction comes first, as with RunDes, then the key and its length, then input, output and
  // length. Decrypting must give back the plain text.
  ASSERT_EQ(pub_aes_crypt_ecb(0, aesKey, 16, aesPt, out, 16), 0);
  EXPECT_EQ(0, std::memcmp(out, aesCt, 16));
  ASSERT_EQ(pub_aes_crypt_ecb(1, aesKey, 16, out, back, 16), 0);
  EXPECT_EQ(0, std::memcmp(back, aesPt, 16));
}

TEST_F(Second, ProfilesReadDefaultsAndKeepOtherLines) {
  const char* f = "data\\sysCfg.ini";
  // The file does not exist yet, so the read falls back to the default given, 1.
  EXPECT_EQ(read_profile_int("key", "encrypt", 1, f), 1);
  ASSERT_EQ(write_profile_int("key", "encrypt", 0, f), 0);
  ASSERT_EQ(write_profile_string("dukpt", "bdk", "00112233", f), 0);
  ASSERT_EQ(write_profile_string("key", "other", "x", f), 0);
  // Rewriting encrypt after other keys were added must replace its value and keep the dukpt and
  // other lines. The reads below confirm all three are still there.
  ASSERT_EQ(write_profile_int("key", "encrypt", 5, f), 0);
  EXPECT_EQ(read_profile_int("key", "encrypt", 1, f), 5);
  char out[5];
  // out holds 5 bytes, so only 4 characters of the 8-character value fit, plus the terminator. The
  // return is the count copied, not the length of the stored value.
  EXPECT_EQ(read_profile_string("dukpt", "bdk", out, sizeof out, "", f), 4);  // bounded copy
  EXPECT_STREQ(out, "0011");
  EXPECT_EQ(read_profile_string("key", "other", out, sizeof out, "", f), 1);
  // A missing section yields the default "dflt" and its length, 4.
  EXPECT_EQ(read_profile_string("none", "other", out, sizeof out, "dflt", f), 4);
  EXPECT_STREQ(out, "dflt");
}

// Profiles hold keys: a written profile is readable by its owner only, also
// when the process umask would allow more or an older file was wider.
TEST_F(Second, WrittenProfilesAreOwnerOnly) {
  // With umask 0 a plain create would give 0666. A mode of 0600 afterwards therefore shows the
  // writer sets the mode itself.
  const mode_t old = umask(0);
  const char* f = "data\\sysCfg.ini";
  ASSERT_EQ(write_profile_string("security", "pinpad_des_key", "0123456789abcdeffedcba9876543210", f), 0);
  struct stat st {};
  const std::string path = root_ + "/data/sysCfg.ini";
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The file is widened to 0644 and written again, to check that a rewrite narrows an existing
  // file back to 0600.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(write_profile_string("security", "other", "x", f), 0);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  umask(old);
  char out[40];
  EXPECT_EQ(read_profile_string("security", "pinpad_des_key", out, sizeof out, "", f), 32);
  EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);  // no temporary left behind
}

TEST_F(Second, LogIsOwnerOnly) {
  // With umask 022 a plain create would give 0644. The check wants 0600, so the logger must narrow
  // the mode itself.
  const mode_t old = umask(022);
  osl_log(0, "test", "one line %d", 1);
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/log/osl.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(root_ + "/log/osl.log");
  // The whole log is read, and the formatted line must appear with its trailing newline.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("one line 1\n"), std::string::npos) << text;
}

TEST_F(Second, RandomAndIdentity) {
  unsigned char a[16] = {0}, b[16] = {0};
  // Two draws into zeroed buffers must differ somewhere in the 16 bytes compared.
  ASSERT_EQ(qd_get_random_number(4, a), 0);
  ASSERT_EQ(qd_get_random_number(4, b), 0);
  EXPECT_NE(0, std::memcmp(a, b, 16));
  char id[4];
  // id has room for three characters and a terminator. The return is the copied length, 3.
  EXPECT_EQ(osl_getTerminalID(id, sizeof id), 3);
  EXPECT_STREQ(id, "123");
  OslDateTime dt{};
  EXPECT_EQ(osl_GetDateTime(&dt), 0);
  // The date comes from the clock, so only a lower bound is checked.
  EXPECT_GE(dt.year, 2000);
}

}  // namespace
