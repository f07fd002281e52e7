// RSA blocks against the openssl command in both directions, padding, length
// and data errors, key slots and key files in flash.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "../tamrix_fixture.h"
#include "tamrix.h"

namespace {

struct Keys {
  RsaPublicKey pub{};
  RsaPrivateKey pri{};
  std::string pem;  // private key file for the openssl command
};

std::vector<unsigned char> bn_bytes(EVP_PKEY* pk, const char* name, int len) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(pk, name, &bn);
  std::vector<unsigned char> out(static_cast<size_t>(len));
  BN_bn2binpad(bn, out.data(), len);
  BN_free(bn);
  return out;
}

class Rsa : public TamrixTest {
 protected:
  Keys make(int bits) {
    Keys k;
    EVP_PKEY* pk = EVP_RSA_gen(static_cast<unsigned>(bits));
    int n = bits / 8;
    auto mod = bn_bytes(pk, OSSL_PKEY_PARAM_RSA_N, n);
    auto p = bn_bytes(pk, OSSL_PKEY_PARAM_RSA_FACTOR1, n / 2);
    auto q = bn_bytes(pk, OSSL_PKEY_PARAM_RSA_FACTOR2, n / 2);
    k.pub.bits = static_cast<uint32_t>(bits);
    std::memcpy(k.pub.modulus + 256 - n, mod.data(), mod.size());
    k.pub.exponent[253] = 1;
    k.pub.exponent[255] = 1;
    k.pri.bits = static_cast<uint16_t>(bits);
    std::memcpy(k.pri.modulus, k.pub.modulus, 256);
    std::memcpy(k.pri.prime[0] + 128 - n / 2, p.data(), p.size());
    std::memcpy(k.pri.prime[1] + 128 - n / 2, q.data(), q.size());
    k.pem = host("key" + std::to_string(bits) + ".pem");
    FILE* f = std::fopen(k.pem.c_str(), "w");
    PEM_write_PrivateKey(f, pk, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    EVP_PKEY_free(pk);
    return k;
  }
  void write(const std::string& name, const unsigned char* p, size_t n) {
    std::ofstream(host(name), std::ios::binary).write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
  }
  std::vector<unsigned char> read(const std::string& name) { return slurp(name); }
  int openssl(const std::string& args) { return std::system(("openssl pkeyutl " + args + " 2>/dev/null").c_str()); }
};

TEST_F(Rsa, InteroperatesWithOpensslBothWays) {
  for (int bits : {1024, 2048}) {
    Keys k = make(bits);
    int n = bits / 8;
    const std::string msg = "0123456789abcdef session key";
    const auto* m = reinterpret_cast<const unsigned char*>(msg.data());
    unsigned char out[256];
    int len = 0;

    // Ours encrypts (type 2), openssl decrypts.
    ASSERT_EQ(RSAPublicEncrypt(out, &len, m, int(msg.size()), &k.pub), 0);
    ASSERT_EQ(len, n);
    write("c.bin", out, size_t(len));
    ASSERT_EQ(openssl("-decrypt -inkey " + k.pem + " -in " + host("c.bin") + " -out " + host("m.bin")), 0) << bits;
    auto back = read("m.bin");
    EXPECT_EQ(std::string(back.begin(), back.end()), msg);

    // openssl encrypts, ours decrypts.
    write("m2.bin", m, msg.size());
    ASSERT_EQ(openssl("-encrypt -inkey " + k.pem + " -in " + host("m2.bin") + " -out " + host("c2.bin")), 0);
    auto c2 = read("c2.bin");
    ASSERT_EQ(RSAPrivateDecrypt(out, &len, c2.data(), int(c2.size()), &k.pri), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(len)), msg);

    // Ours signs (type 1), openssl recovers; openssl signs, ours recovers the block.
    ASSERT_EQ(RSAPrivateEncrypt(out, &len, m, int(msg.size()), &k.pri), 0);
    write("s.bin", out, size_t(n));
    ASSERT_EQ(openssl("-verifyrecover -inkey " + k.pem + " -in " + host("s.bin") + " -out " + host("r.bin")), 0);
    back = read("r.bin");
    EXPECT_EQ(std::string(back.begin(), back.end()), msg);
    ASSERT_EQ(openssl("-sign -inkey " + k.pem + " -in " + host("m2.bin") + " -out " + host("s2.bin")), 0);
    auto s2 = read("s2.bin");
    ASSERT_EQ(RSAPublicDecrypt(out, &len, s2.data(), int(s2.size()), &k.pub), 0);
    EXPECT_EQ(tohex(out, 2), "0001");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + n - msg.size(), msg.size()), msg);

    // Raw blocks agree with openssl's unpadded operation.
    std::vector<unsigned char> raw(size_t(n), 0x11);
    write("raw.bin", raw.data(), raw.size());
    ASSERT_EQ(openssl("-encrypt -pkeyopt rsa_padding_mode:none -inkey " + k.pem + " -in " + host("raw.bin") +
                      " -out " + host("rawc.bin")),
              0);
    ASSERT_EQ(RSAPublicBlock(out, &len, raw.data(), n, &k.pub), 0);
    EXPECT_EQ(tohex(out, size_t(n)), tohex(read("rawc.bin")));
    unsigned char plain[256];
    ASSERT_EQ(RSAPrivateDecryptEx(plain, &len, out, n, &k.pri), 0);
    EXPECT_EQ(tohex(plain, size_t(n)), tohex(raw));
  }
}

TEST_F(Rsa, PaddingLengthsAndDataErrors) {
  Keys k = make(1024);
  unsigned char in[200] = {0}, out[256], a[256], b[256];
  int len = 0;
  EXPECT_EQ(RSAPublicEncrypt(out, &len, in, 117, &k.pub), 0);
  EXPECT_EQ(RSAPublicEncrypt(out, &len, in, 118, &k.pub), 1030);
  // The dispatchers hand back the operation's own result.
  EXPECT_EQ(qd_RSAPubCalc(&k.pub, 0, 0, in, 118, out, &len), 1030);
  EXPECT_EQ(qd_RSAPrivateCalc(&k.pri, 1, 0, in, 129, out, &len), 1030);
  // An input equal to the modulus is refused.
  EXPECT_EQ(RSAPublicBlock(out, &len, k.pub.modulus + 128, 128, &k.pub), 1025);
  // Type-2 padding is random and never zero.
  const unsigned char msg[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(RSAPublicEncrypt(a, &len, msg, 5, &k.pub), 0);
  ASSERT_EQ(RSAPublicEncrypt(b, &len, msg, 5, &k.pub), 0);
  EXPECT_NE(tohex(a, 128), tohex(b, 128));
  unsigned char block[256];
  ASSERT_EQ(RSAPrivateDecryptEx(block, &len, a, 128, &k.pri), 0);
  EXPECT_EQ(tohex(block, 2), "0002");
  for (int i = 2; i < 128 - 6; i++) EXPECT_NE(block[i], 0) << i;
  EXPECT_EQ(block[128 - 6], 0);
  // A block that is not type 2 fails to decrypt.
  ASSERT_EQ(RSAPrivateEncrypt(a, &len, msg, 5, &k.pri), 0);
  unsigned char pub[256];
  ASSERT_EQ(RSAPublicBlock(pub, &len, a, 128, &k.pub), 0);  // type-1 block back in the clear
  unsigned char c[256];
  ASSERT_EQ(RSAPublicBlock(c, &len, pub, 128, &k.pub), 0);
  EXPECT_EQ(RSAPrivateDecrypt(out, &len, c, 128, &k.pri), 1025);
  // The fixed 1024-bit block.
  ASSERT_EQ(RSAPublicEncryptEx(out, &len, in, 16, &k.pub), 0);
  ASSERT_EQ(RSAPrivateDecryptEx(block, &len, out, 128, &k.pri), 0);
  EXPECT_EQ(tohex(block + 97, 5), "00301C0410");
  EXPECT_EQ(tohex(block + 118, 2), "0408");
}

TEST_F(Rsa, KeySlotsAndFilesInFlash) {
  Keys k = make(1024);
  unsigned char in[128] = {0}, out[128], back[128];
  in[127] = 0x42;
  EXPECT_EQ(qd_rsa_block(10, in, out, 128), -1);
  EXPECT_EQ(qd_rsa_block(-1, in, out, 128), -1);
  EXPECT_EQ(qd_save_rsa_puk_key(10, 128, k.pub.modulus + 128), -1);
  // A child saves the slots; they are read back here on first use.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int rc = qd_save_rsa_puk_key(1, 128, k.pub.modulus + 128);
    rc |= qd_save_rsa_pri_key(2, 128, k.pri.prime[0] + 64, k.pri.prime[1] + 64);
    _exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(qd_rsa_block(0, in, out, 128), -2);
  EXPECT_EQ(qd_rsa_block(1, in, out, 64), -3);
  ASSERT_EQ(qd_rsa_block(1, in, out, 128), 0);
  ASSERT_EQ(qd_rsa_block(2, out, back, 128), 0);
  EXPECT_EQ(tohex(back, 128), tohex(in, 128));
  // Slot layout: magic, kind, length, data.
  auto flash = slurp("flash/onchip.bin");
  EXPECT_EQ(tohex(flash.data() + 0x8000 + 268, 12), "4433AA55" "01000000" "80000000");

  std::vector<unsigned char> file(300, 0x5C), got(2036);
  ASSERT_EQ(qd_save_rsa_key_file(3, file.data(), 300), 0);
  ASSERT_EQ(qd_save_rsa_key_file(2, file.data(), 10), 0);  // the other half of the sector
  EXPECT_EQ(qd_load_rsa_key_file(3, got.data(), int(got.size())), 300);
  EXPECT_EQ(got[299], 0x5C);
  EXPECT_EQ(qd_load_rsa_key_file(2, got.data(), int(got.size())), 10);
  EXPECT_EQ(qd_load_rsa_key_file(4, got.data(), int(got.size())), 0);
  EXPECT_EQ(qd_load_rsa_key_file(3, got.data(), 100), -1);
  EXPECT_EQ(qd_save_rsa_key_file(3, file.data(), 2037), -1);
  EXPECT_EQ(qd_save_rsa_key_file(12, file.data(), 10), 0);  // ignored
}

// Key files under power cuts and failing flash. Files 0 and 1 share a flash
// page, as do 2 and 3. A save of file 0 is cut at each of its erases and
// writes in turn, then (from what that cut left) a save of file 1 likewise:
// each file reads as its old or its new content, never anything else, and
// the files not being saved never change.
class RsaKeyFiles : public Rsa {
 protected:
  static constexpr int kCutExit = 86;
  static std::vector<unsigned char> content(int file, int generation) {
    std::vector<unsigned char> v(2036 - 200 * file);
    for (size_t i = 0; i < v.size(); i++) v[i] = static_cast<unsigned char>(i * 7 + file * 31 + generation * 101);
    return v;
  }
  static std::vector<unsigned char> load(int file) {
    std::vector<unsigned char> got(2036);
    int n = qd_load_rsa_key_file(file, got.data(), int(got.size()));
    got.resize(n > 0 ? size_t(n) : 0);
    return got;
  }
  // Saves a file in a child process with a power cut or a fault armed;
  // returns the child's exit code (kCutExit when the power was cut).
  static int save_in_child(int file, int generation, const char* var, const std::string& value) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv(var, value.c_str(), 1);
      auto v = content(file, generation);
      _exit(qd_save_rsa_key_file(file, v.data(), int(v.size())) == 0 ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  std::vector<unsigned char> flash() const { return slurp("flash/onchip.bin"); }
  void set_flash(const std::vector<unsigned char>& f) const {
    std::ofstream(host("flash/onchip.bin"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  }
  // Which generation file `file` holds (-1: neither of the two allowed).
  static int generation_of(int file, int oldGen, int newGen) {
    auto got = load(file);
    return got == content(file, oldGen) ? oldGen : got == content(file, newGen) ? newGen : -1;
  }
};

TEST_F(RsaKeyFiles, CutAtEveryEraseAndWriteKeepsOldOrNewAndTheNeighbours) {
  for (int f = 0; f < 4; f++) {
    auto v = content(f, 0);
    ASSERT_EQ(qd_save_rsa_key_file(f, v.data(), int(v.size())), 0);
  }
  const auto before = flash();
  int cuts = 0;
  for (int cut1 = 1;; cut1++) {
    set_flash(before);
    int rc = save_in_child(0, 1, "POSVANE_SIM_POWER_CUT", std::to_string(cut1));
    if (rc == 0) break;
    ASSERT_EQ(rc, kCutExit) << cut1;
    cuts++;
    const int file0 = generation_of(0, 0, 1);
    ASSERT_NE(file0, -1) << "file 0 after a cut at " << cut1;
    for (int f = 1; f < 4; f++) ASSERT_EQ(load(f), content(f, 0)) << "file " << f << " after a cut at " << cut1;
    // The next save, of the neighbour, completes what the cut left and is cut in turn.
    const auto afterCut = flash();
    for (int cut2 = 1;; cut2++) {
      set_flash(afterCut);
      int rc2 = save_in_child(1, 1, "POSVANE_SIM_POWER_CUT", std::to_string(cut2));
      ASSERT_TRUE(rc2 == 0 || rc2 == kCutExit) << cut1 << "/" << cut2;
      EXPECT_EQ(generation_of(0, 0, 1), file0) << cut1 << "/" << cut2;
      int file1 = generation_of(1, 0, 1);
      EXPECT_NE(file1, -1) << cut1 << "/" << cut2;
      if (rc2 == 0) {
        EXPECT_EQ(file1, 1) << cut1;
      }
      for (int f = 2; f < 4; f++) EXPECT_EQ(load(f), content(f, 0)) << cut1 << "/" << cut2;
      ASSERT_FALSE(HasFailure());
      if (rc2 == 0) break;
    }
  }
  EXPECT_GE(cuts, 5);  // the journal's erase and writes, the page's erase and write, the journal's erase
  // Uncut, the page is back in its place in the stored layout: magic, 0, length, data.
  EXPECT_EQ(generation_of(0, 0, 1), 1);
  auto f = flash();
  auto v = content(0, 1);
  EXPECT_EQ(tohex(f.data() + 0x9000, 12), "4433AA55" "00000000" + tohex(std::vector<unsigned char>{
                                                                     static_cast<unsigned char>(v.size()),
                                                                     static_cast<unsigned char>(v.size() >> 8), 0, 0}));
  EXPECT_TRUE(std::equal(v.begin(), v.end(), f.begin() + 0x9000 + 12));
}

TEST_F(RsaKeyFiles, FailedFlashIsReportedAndLosesNothing) {
  for (int f = 0; f < 2; f++) {
    auto v = content(f, 0);
    ASSERT_EQ(qd_save_rsa_key_file(f, v.data(), int(v.size())), 0);
  }
  for (const char* fault : {"qd_onchip_flash_erase=-1", "qd_onchip_flash_write=-1", "qd_onchip_flash_read=-1"}) {
    EXPECT_EQ(save_in_child(1, 1, "POSVANE_SIM_FAULTS", fault), 1) << fault;
    EXPECT_EQ(load(0), content(0, 0)) << fault;
    EXPECT_EQ(load(1), content(1, 0)) << fault;
  }
}

TEST_F(Rsa, SelfTest) { EXPECT_EQ(tamrix_rsa_test1(), 0); }

}  // namespace
