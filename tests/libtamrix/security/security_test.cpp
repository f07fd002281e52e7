// Software security module: ISO 9564 PIN blocks built, enciphered,
// deciphered (OpenSSL) and parsed back; X9.9 / X9.19 MACs and SM4 and DES
// against published vectors; key loading and the flash key pages.
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <fstream>
#include <set>

#include "../../../libtamrix/src/key_store.h"
#include "../tamrix_fixture.h"
#include "openssl_cmd.h"
#include "tamrix.h"

namespace {

// Runs one ECB pass with OpenSSL and returns a buffer the same size as the input, so the input
// must be a whole number of cipher blocks. The byte count written to n and the return codes are
// not checked, and no final call is made.
std::vector<unsigned char> ecb(const EVP_CIPHER* c, bool enc, const std::vector<unsigned char>& key,
                               const std::vector<unsigned char>& in) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::vector<unsigned char> out(in.size());
  int n = 0;
  EVP_CipherInit_ex(ctx, c, nullptr, key.data(), nullptr, enc ? 1 : 0);
  // Padding is switched off before the update. Otherwise encryption would add a pad block that out
  // has no room for, and decryption would hold back the last block, leaving it zero in out.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// Double-length key for the triple-DES cases. Being 16 bytes, it is also reused as the SM4 key in
// the SM4 checks.
const std::vector<unsigned char> kTdesKey = unhex("0123456789ABCDEFFEDCBA9876543210");
// AES-128 key, used only for format 4 PIN blocks.
const std::vector<unsigned char> kAesKey = unhex("00CF3BA3E3CC6CC2887CA4115725F521");

// Gives one upper-case hex character per nibble, so the control nibbles of a PIN field can be read
// as characters.
std::string nibbles(const std::vector<unsigned char>& b) { return tohex(b); }

// Card-number field of formats 0 and 3: 0000 and the 12 digits left of the check digit.
std::vector<unsigned char> pan_field(const std::string& pan) {
  // Needs a card number of at least 13 digits. With "4111111111111111" (16 digits), substr(3, 12)
  // is "111111111111", giving "0000111111111111". With "4012345678909" (13 digits) it takes
  // "401234567890".
  return unhex("0000" + pan.substr(pan.size() - 13, 12));
}

// Result of parse: format is the first nibble of the PIN field and stays -1 only before parsing.
// pin holds the digits counted by the length nibble, and fill holds every nibble after them.
struct Parsed {
  int format = -1;
  std::string pin, fill;
};

// Deciphers a PIN block with OpenSSL and parses it back.
Parsed parse(int format, const std::vector<unsigned char>& block, const std::string& pan) {
  // Format 4 deciphers twice with AES: the block, then the block XORed with the PAN field. Other
  // formats decipher once with two-key triple DES and, except format 1, undo the PAN XOR.
  Parsed p;
  std::string h;
  if (format == 4) {
    auto b = ecb(EVP_aes_128_ecb(), false, kAesKey, block);
    // PAN field of format 4 is one digit of (length - 12), the PAN, then '0' up to 32 nibbles. For
    // example, "4111111111111111" gives "4" plus the 16 digits, padded with 15 zeros, and
    // "123456789012" gives "0" plus the 12 digits.
    std::string pf = std::to_string(pan.size() - 12) + pan;
    pf.resize(32, '0');
    auto pfb = unhex(pf);
    for (int i = 0; i < 16; i++) b[i] ^= pfb[i];
    // Only the first 16 nibbles of the deciphered field are kept, so the PIN and its fixed 'A'
    // fill are parsed and the rest is ignored.
    h = nibbles(ecb(EVP_aes_128_ecb(), false, kAesKey, b)).substr(0, 16);
  } else {
    auto clear = ecb(EVP_des_ede_ecb(), false, kTdesKey, block);
    if (format != 1) {
      auto pf = pan_field(pan);
      for (int i = 0; i < 8; i++) clear[i] ^= pf[i];
    }
    h = nibbles(clear);
  }
  // The length nibble is read as hex, so a 12-digit PIN has length nibble 'C'. For
  // "041234FFFFFFFFFF" this gives format 0, length 4, pin "1234" and fill "FFFFFFFFFF".
  p.format = h[0] - '0';
  int len = std::stoi(h.substr(1, 1), nullptr, 16);
  p.pin = h.substr(2, static_cast<size_t>(len));
  p.fill = h.substr(2 + static_cast<size_t>(len));
  return p;
}

TEST(TamrixPinBlock, PublishedFormat0Example) {
  // PIN 1234, PAN 4111111111111111: clear block 041234FFFFFFFFFF XOR
  // 0000111111111111 = 041225EEEEEEEEEE.
  unsigned char out[8];
  ASSERT_EQ(qds_pin_encrypt("1234", "4111111111111111", 0, kTdesKey.data(), 16, out), 0);
  // Only the triple-DES layer is removed, without undoing the PAN XOR, so the expected value is
  // the combined block from the comment above.
  EXPECT_EQ(tohex(ecb(EVP_des_ede_ecb(), false, kTdesKey, std::vector<unsigned char>(out, out + 8))),
            "041225EEEEEEEEEE");
}

TEST(TamrixPinBlock, FormatsRoundTrip) {
  struct Row {
    int format;
    const char* pin;
    const char* pan;
  };
  const Row rows[] = {{0, "1234", "4012345678909"},       {0, "12345", "4111111111111111"},
                      {0, "123456789012", "5413330089020011"}, {1, "1234", nullptr},
                      {1, "98765", "4111111111111111"},    {3, "1234", "4012345678909"},
                      {3, "7654321", "4111111111111111"},  {4, "1234", "432198765432109870"},
                      {4, "98765", "4111111111111111"},    {4, "123456789012", "123456789012"}};
  for (const auto& r : rows) {
    std::set<std::string> seen;
    for (int round = 0; round < 6; round++) {
      // Format 4 blocks are 16 bytes and use the AES key; the others are 8 bytes under the
      // triple-DES key.
      std::vector<unsigned char> out(r.format == 4 ? 16 : 8);
      const auto& key = r.format == 4 ? kAesKey : kTdesKey;
      ASSERT_EQ(qds_pin_encrypt(r.pin, r.pan, r.format, key.data(), 16, out.data()), 0) << r.format << r.pin;
      seen.insert(tohex(out));
      // Format 1 takes no card number, and parse ignores the PAN for it, so a null PAN becomes an
      // empty string.
      Parsed p = parse(r.format, out, r.pan ? r.pan : "");
      EXPECT_EQ(p.format, r.format);
      EXPECT_EQ(p.pin, r.pin);
      // Format 3 fill is checked against the set A, B, E, F, format 0 against F and format 4
      // against A. Format 1 fill is not checked here.
      for (char c : p.fill) {
        if (r.format == 0) {
          EXPECT_EQ(c, 'F');
        } else if (r.format == 3) {
          EXPECT_NE(std::string("ABEF").find(c), std::string::npos) << p.fill;
        } else if (r.format == 4) {
          EXPECT_EQ(c, 'A');
        }
      }
    }
    // Formats 1, 3 and 4 carry random fill; format 0 is fixed.
    EXPECT_EQ(seen.size() == 1, r.format == 0) << r.format << " " << r.pin;
  }
}

TEST(TamrixPinBlock, RefusesBadPinsCardsAndFormats) {
  unsigned char out[16];
  struct Row {
    const char* pin;
    const char* pan;
    int format;
  };
  // Each row breaks one rule: a 3-digit PIN, a 13-digit PIN, a non-digit, a 12-digit PAN for
  // format 0, an 11- or 20-digit PAN for format 4, a null PAN for format 3, the unknown format 2,
  // or an empty PIN. out has 16 bytes so even a format 4 call has room.
  const Row rows[] = {{"123", "4012345678909", 0},           {"1234567890123", "4012345678909", 0},
                      {"12a4", "4012345678909", 0},          {"1234", "401234567890", 0},
                      {"1234", "40123456789", 4},            {"1234", "40123456789012345678", 4},
                      {"1234", nullptr, 3},                  {"1234", "4012345678909", 2},
                      {"", "4012345678909", 1}};
  for (const auto& r : rows)
    EXPECT_EQ(qds_pin_encrypt(r.pin, r.pan, r.format, kTdesKey.data(), 16, out), -1) << r.pin << " " << r.format;
}

// Each test starts from the base fixture, then security init, then double-length keys. Tests that
// change the key size set it back to 16.
class Security : public TamrixTest {
 protected:
  void SetUp() override {
    TamrixTest::SetUp();
    qds_security_init();
    qds_set_key_size(16);
  }
  // Reads the whole on-chip flash image and returns n bytes from addr; addr + n must lie inside
  // the image.
  std::vector<unsigned char> flash(uint32_t addr, size_t n) {
    auto all = slurp("flash/onchip.bin");
    return std::vector<unsigned char>(all.begin() + addr, all.begin() + addr + n);
  }
};

TEST_F(Security, KeyLoadingAndCheckValues) {
  unsigned char kcv[4];
  // Type 1 is the PIN key of index 5. The check value is the first 4 bytes of eight zero bytes
  // enciphered under the key.
  ASSERT_EQ(qdsdk_save_plaintext_key(1, 5, kTdesKey.data(), kcv), 0);
  auto e = ecb(EVP_des_ede_ecb(), true, kTdesKey, std::vector<unsigned char>(8, 0));
  EXPECT_EQ(tohex(kcv, 4), tohex(e.data(), 4));
  EXPECT_EQ(tohex(GetPinEnc(5), 16), tohex(kTdesKey));
  EXPECT_EQ(tohex(GetMainKey(5), 16), std::string(32, '0'));  // other keys untouched

  // Components XOR into the key.
  std::vector<unsigned char> comps = unhex("0123456789ABCDEFFEDCBA9876543210" "FFFFFFFFFFFFFFFF0000000000000000");
  // The two 16-byte components are XORed. 0123456789ABCDEF ^ FFFFFFFFFFFFFFFF gives
  // FEDCBA9876543210 in the first half, and FEDCBA9876543210 ^ 0 keeps the second half.
  ASSERT_EQ(qds_save_plaintext_key(0, 6, 0, 0, comps.data(), 0, kcv), 0);
  EXPECT_EQ(tohex(GetMainKey(6), 16), "FEDCBA9876543210FEDCBA9876543210");

  // A PIN key under an unset main key is refused and nothing is stored.
  std::vector<unsigned char> ones(16, '1');
  // Sixteen '1' characters count as an unset main key, so the wrapped PIN key below gets -3.
  ASSERT_EQ(qdsdk_save_plaintext_key(0, 7, ones.data(), kcv), 0);
  EXPECT_EQ(qds_save_encrypted_key_ex(0, 7, 1, kTdesKey.data(), 0, 0, kcv), -3);
  EXPECT_EQ(tohex(GetPinEnc(7), 16), std::string(32, '0'));

  // A working key enciphered under the main key.
  auto mk = unhex("1111111111111111FFFFFFFFFFFFFFFF");
  ASSERT_EQ(qdsdk_save_plaintext_key(0, 8, mk.data(), kcv), 0);
  auto enc = ecb(EVP_des_ede_ecb(), true, mk, kTdesKey);
  // Type 2 is a MAC key unwrapped under the main key of index 8. It is stored in clear, and its
  // check value is taken from the clear key.
  ASSERT_EQ(qdsdk_save_encrypted_key(2, 8, enc.data(), kcv), 0);
  EXPECT_EQ(tohex(GetMacEnc(8), 16), tohex(kTdesKey));
  EXPECT_EQ(tohex(kcv, 4), tohex(ecb(EVP_des_ede_ecb(), true, kTdesKey, std::vector<unsigned char>(8, 0)).data(), 4));

  // Indexes outside 0..99 and unknown types fail.
  EXPECT_EQ(qdsdk_save_plaintext_key(1, 100, kTdesKey.data(), kcv), -1);
  EXPECT_EQ(qds_save_encrypted_mk(2, 100, kTdesKey.data(), kcv), -1);
  EXPECT_EQ(qds_save_encrypted_key_ex(0, -1, 1, kTdesKey.data(), 0, 0, kcv), -1);
  EXPECT_EQ(qds_save_encrypted_key_ex(0, 8, 5, kTdesKey.data(), 0, 0, kcv), -1);
  unsigned char out[8];
  // qds_encrypt_pin_proc returns -1 for a bad index or key type and -3 for an unset PIN key. With
  // the PIN key set at index 5 it builds a format 0 block that parses back.
  EXPECT_EQ(qds_encrypt_pin_proc(PIN_KEY_STORED, 0, 100, "4012345678909", out, "1234"), -1);
  EXPECT_EQ(qds_encrypt_pin_proc(3, 0, 5, "4012345678909", out, "1234"), -1);  // no such key type
  EXPECT_EQ(qds_encrypt_pin_proc(PIN_KEY_STORED, 0, 9, "4012345678909", out, "1234"), -3);  // unset
  ASSERT_EQ(qds_encrypt_pin_proc(PIN_KEY_STORED, 0, 5, "4012345678909", out, "1234"), 0);
  EXPECT_EQ(parse(0, std::vector<unsigned char>(out, out + 8), "4012345678909").pin, "1234");
}

TEST_F(Security, PinFromThePinPad) {
  unsigned char kcv[4], out[8];
  ASSERT_EQ(qdsdk_save_plaintext_key(1, 3, kTdesKey.data(), kcv), 0);
  // The sim directory is created first because ofstream does not create directories.
  ASSERT_EQ(system(("mkdir -p " + host("sim")).c_str()), 0);
  std::ofstream(host("sim/pinpad_pin")) << "24680\n";
  // A null PIN makes the call take the digits from the sim/pinpad_pin file, which stands for the
  // keypad entry.
  ASSERT_EQ(qds_encrypt_pin_proc(PIN_KEY_STORED, 0, 3, "4111111111111111", out, nullptr), 0);
  EXPECT_EQ(parse(0, std::vector<unsigned char>(out, out + 8), "4111111111111111").pin, "24680");
  std::remove(host("sim/pinpad_pin").c_str());  // cancelled entry
  EXPECT_EQ(qds_encrypt_pin_proc(PIN_KEY_STORED, 0, 3, "4111111111111111", out, nullptr), -1);
  std::string log = log_text();
  // Neither the entered PIN nor the clear key may appear in the log.
  EXPECT_EQ(log.find("24680"), std::string::npos);
  EXPECT_EQ(log.find(tohex(kTdesKey)), std::string::npos);
}

TEST_F(Security, FlashKeyPagesAreByteExact) {
  auto k1 = unhex("A1A1A1A1A1A1A1A1B2B2B2B2B2B2B2B2"), k2 = unhex("C3C3C3C3C3C3C3C3D4D4D4D4D4D4D4D4");
  unsigned char kcv[4];
  ASSERT_EQ(qdsdk_save_plaintext_key(0, 39, k1.data(), kcv), 0);
  ASSERT_EQ(qdsdk_save_plaintext_key(0, 40, k2.data(), kcv), 0);
  // A page's first write goes to its spare copy (0x14000 for the page at
  // 0x6000, 0x15000 for 0xE000), laid out as the page itself.
  EXPECT_EQ(tohex(flash(0x14000, 4)), "55AAAA55");
  // Index 39 sits 28 + 96 * 39 = 3772 bytes into the first spare copy, and index 40 is the first
  // record of the second one, at offset 28. Each 24-byte slot holds the 16 key bytes and 8 zero
  // bytes.
  EXPECT_EQ(tohex(flash(0x14000 + 28 + 96 * 39, 24)), tohex(k1) + std::string(16, '0'));
  EXPECT_EQ(tohex(flash(0x15000 + 28, 24)), tohex(k2) + std::string(16, '0'));
  // A key index of 200 would land in the DUKPT records: it is not written.
  std::vector<unsigned char> slot(24, 0x77);
  SetMainKey(slot.data(), 200);
  // 64 bytes at 0x12000 must stay erased (all 0xFF), showing index 200 wrote nothing.
  EXPECT_EQ(tohex(flash(0x12000, 64)), std::string(128, 'F'));
  ClearAllKey();
  // After ClearAllKey, the full 24-byte slots read back as zeros.
  EXPECT_EQ(tohex(GetMainKey(39), 24), std::string(48, '0'));
  EXPECT_EQ(tohex(GetMainKey(40), 24), std::string(48, '0'));
}

TEST_F(Security, MacsMatchPublishedVectors) {
  unsigned char kcv[4], mac[8];
  // ANSI X9.9 (FIPS 113) with single DES.
  qds_set_key_size(8);
  ASSERT_EQ(qdsdk_save_plaintext_key(2, 1, unhex("0123456789ABCDEF").data(), kcv), 0);
  ASSERT_EQ(qds_get_mac(0, 1, 0, (const unsigned char*)"7654321 Now is the time for ", 28, mac, 0), 0);
  EXPECT_EQ(tohex(mac, 8), "F1D30F6849312CA4");
  ASSERT_EQ(qds_get_mac(0, 1, 0, (const unsigned char*)"Now is the time for all ", 24, mac, 0), 0);
  EXPECT_EQ(tohex(mac, 8), "70A30640CC76DD8B");
  qds_set_key_size(16);
  // ANSI X9.19 retail MAC.
  ASSERT_EQ(qds_mac_ansix919(kTdesKey.data(), (const unsigned char*)"Now is the time for all ", 24, mac), 0);
  EXPECT_EQ(tohex(mac, 8), "A1C72E74EA3FA9B6");
  ASSERT_EQ(qdsdk_save_plaintext_key(2, 2, kTdesKey.data(), kcv), 0);
  ASSERT_EQ(qds_set_mac_x919(2, (const unsigned char*)"Now is the time for all ", 24, mac), 0);
  EXPECT_EQ(tohex(mac, 8), "A1C72E74EA3FA9B6");
  // Null data is refused with -1.
  EXPECT_EQ(qds_mac_ansix919(kTdesKey.data(), nullptr, 3, mac), -1);
  // XOR MAC: one triple-DES block of the folded data.
  ASSERT_EQ(qds_set_mac_xor(2, (const unsigned char*)"ABCDEFGHIJ", 10, mac), 0);
  // The 10 bytes fold into 8: 'A' ^ 'I' = 0x41 ^ 0x49 = 0x08 and 'B' ^ 'J' = 0x42 ^ 0x4A = 0x08,
  // while C..H stay 43..48.
  auto fold = unhex("0808434445464748");  // A^I, B^J, then C..H
  EXPECT_EQ(tohex(mac, 8), tohex(ecb(EVP_des_ede_ecb(), true, kTdesKey, fold)));
  unsigned char untouched[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // MAC type 4 returns 0 but writes nothing, which the 1-filled buffer shows.
  EXPECT_EQ(qds_get_macex(4, 2, (const unsigned char*)"x", 1, untouched), 0);
  EXPECT_EQ(untouched[0], 1);
  ASSERT_EQ(qds_set_mac_upay(2, (const unsigned char*)"ABCDEFGHIJ", 10, mac), 0);
  // This MAC form comes out as eight ASCII hex characters.
  for (int i = 0; i < 8; i++) EXPECT_TRUE(isxdigit(mac[i]));
}

TEST_F(Security, OnlinePinAndStoredKeyCiphers) {
  // DUKPT path: the X9.24-1 vector for counter 1 (PIN 1234, PAN 4012345678909).
  ASSERT_EQ(qd_dukpt_load_bdk(2, unhex("FFFF9876543210E00000").data(), kTdesKey.data()), 0);
  unsigned char ksn[10], out[16];
  ASSERT_EQ(qds_get_online_pin("1234", 4, 2, 2, 0, "4012345678909", ksn, sizeof ksn, out), 0);
  EXPECT_EQ(tohex(ksn, 10), "FFFF9876543210E00001");
  EXPECT_EQ(tohex(out, 8), "1B9C1845EB993A7A");
  // A 3-digit PIN fails, and so does the value 7 in the third argument.
  EXPECT_EQ(qds_get_online_pin("123", 3, 2, 2, 0, "4012345678909", ksn, sizeof ksn, out), -1);
  EXPECT_EQ(qds_get_online_pin("1234", 4, 7, 2, 0, "4012345678909", ksn, sizeof ksn, out), -1);

  // SM4 PIN block under the PIN key of an index, deciphered with OpenSSL.
  unsigned char kcv[4];
  ASSERT_EQ(qdsdk_save_plaintext_key(1, 4, kTdesKey.data(), kcv), 0);
  ASSERT_EQ(qdsm_get_online_pin("123456", 6, 0, 4, 0, "4111111111111111", 0, out), 0);
  auto clear = ecb(EVP_sm4_ecb(), false, kTdesKey, std::vector<unsigned char>(out, out + 16));
  // The PIN field is 06, the six digits, then F fill to 16 bytes. The PAN field is zeros ending in
  // the 12 digits, so its last 12 nibbles become F ^ 1 = E.
  EXPECT_EQ(tohex(clear), "06123456FFFFFFFFFFFF" "EEEEEEEEEEEE");  // FF.. XOR the 12 PAN digits 111111111111

  // Data encipherment with a stored key matches OpenSSL.
  std::vector<unsigned char> data(16, 0x3C);
  // With its last argument 1, the stored-key call must match two-key triple DES in CBC mode with a
  // zero IV, computed below.
  ASSERT_EQ(qdsdk_3des_run_ex(1, 4, 0, data.data(), 16, out, 1), 0);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  unsigned char want[16], iv[8] = {0};
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_des_ede_cbc(), nullptr, kTdesKey.data(), iv);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, want, &n, data.data(), 16);
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(tohex(out, 16), tohex(want, 16));
  // Index 100 and first argument 9 are both refused.
  EXPECT_EQ(qdsdk_3des_run_ex(1, 100, 0, data.data(), 16, out, 0), -1);
  EXPECT_EQ(qdsdk_3des_run_ex(9, 4, 0, data.data(), 16, out, 0), -1);

  // SM4 POS MAC: fold into 16 bytes, hex, SM4, XOR, SM4; first 8 bytes.
  ASSERT_EQ(qdsdk_save_plaintext_key(2, 4, kTdesKey.data(), kcv), 0);
  unsigned char mac[8];
  ASSERT_EQ(qd_sm_mac_upay(4, (const unsigned char*)"0123456789ABCDEFG", 17, mac), 0);
  // 17 bytes fold into 16: byte 0 becomes '0' ^ 'G' = 0x30 ^ 0x47 = 0x77 and '1'..'F' stay. The
  // hex form is 32 ASCII characters; its first 16 are SM4-enciphered, XORed with the last 16, then
  // enciphered again.
  std::string hex = tohex(unhex("77" "31323334353637383941424344454647"));  // '0'^'G', then '1'..'F'
  auto first = ecb(EVP_sm4_ecb(), true, kTdesKey, std::vector<unsigned char>(hex.begin(), hex.begin() + 16));
  for (int i = 0; i < 16; i++) first[i] ^= static_cast<unsigned char>(hex[16 + i]);
  auto last = ecb(EVP_sm4_ecb(), true, kTdesKey, first);
  EXPECT_EQ(tohex(mac, 8), tohex(last.data(), 8));
}

// An online PIN block is never built under an unset PIN key (all zeros or
// the all-'1' filler): each entry point refuses it and leaves out untouched.
TEST_F(Security, OnlinePinRefusesAnUnsetPinKey) {
  unsigned char kcv[4];
  std::vector<unsigned char> ones(16, '1');
  // Index 6 gets the '1' filler as its PIN key, while index 5 is still all zeros from the fresh
  // fixture.
  ASSERT_EQ(qdsdk_save_plaintext_key(1, 6, ones.data(), kcv), 0);
  struct Case {
    const char* name;
    int index;
  };
  for (const Case& c : {Case{"zeros", 5}, Case{"ones", 6}}) {
    unsigned char out[16];
    // out is prefilled with 0xA5 so that any partial write by a refused call shows up.
    std::memset(out, 0xA5, sizeof out);
    EXPECT_EQ(qds_get_online_pin("1234", 4, 1, c.index, 0, "4012345678909", nullptr, 0, out), -3) << c.name;
    EXPECT_EQ(qdsm_get_online_pin("1234", 4, 0, c.index, 0, "4012345678909", 0, out), -3) << c.name;
    EXPECT_EQ(tohex(out, 16), "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5") << c.name;
  }
  // A set key still works.
  unsigned char out[8];
  // Once index 5 holds a real key, the same call succeeds and its format 0 block parses back.
  ASSERT_EQ(qdsdk_save_plaintext_key(1, 5, kTdesKey.data(), kcv), 0);
  ASSERT_EQ(qds_get_online_pin("1234", 4, 1, 5, 0, "4012345678909", nullptr, 0, out), 0);
  EXPECT_EQ(parse(0, std::vector<unsigned char>(out, out + 8), "4012345678909").pin, "1234");
}

TEST_F(Security, DukptLoadFromEncipheredIpek) {
  // The IPEK arrives enciphered under the transport key with a 3-byte check value.
  auto tk = unhex("00112233445566778899AABBCCDDEEFF");
  unsigned char kcv[4];
  // Type 4 at index 0 is the transport key.
  ASSERT_EQ(qdsdk_save_plaintext_key(4, 0, tk.data(), kcv), 0);
  auto ipek = unhex("6AC292FAA1315B4D858AB3A3D7D5933A");
  auto enc = ecb(EVP_des_ede_ecb(), true, tk, ipek);
  // Only the first three bytes of this check block are passed. A wrong check value ("000000") is
  // refused before the correct one is accepted.
  auto check = ecb(EVP_des_ede_ecb(), true, ipek, std::vector<unsigned char>(8, 0));
  EXPECT_EQ(qd_dukpt_load_init_key2(4, enc.data(), unhex("000000").data()), -1);
  ASSERT_EQ(qd_dukpt_load_init_key2(4, enc.data(), check.data()), 0);
  unsigned char ksn[10];
  ASSERT_EQ(qd_dukpt_get_ksn(4, ksn, sizeof ksn), 0);
  // The terminal id 123456789 followed by '0' characters, packed.
  EXPECT_EQ(tohex(ksn, 10), "12345678900000000001");
}

TEST_F(Security, MacVariantsAgreeAndMainKeyLoads) {
  unsigned char kcv[4], a[8], b[8];
  ASSERT_EQ(qdsdk_save_plaintext_key(2, 11, kTdesKey.data(), kcv), 0);
  const unsigned char* d = reinterpret_cast<const unsigned char*>("0123456789ABCDEFGHIJ");
  // With a double-length key one CBC-MAC block is one triple-DES block, so
  // the type-1 form equals the POS MAC and the type-2 form the XOR MAC.
  ASSERT_EQ(qds_get_macex(1, 11, d, 20, a), 0);
  ASSERT_EQ(qds_set_mac_upay(11, d, 20, b), 0);
  EXPECT_EQ(tohex(a, 8), tohex(b, 8));
  ASSERT_EQ(qds_get_macex(2, 11, d, 20, a), 0);
  ASSERT_EQ(qds_set_mac_xor(11, d, 20, b), 0);
  EXPECT_EQ(tohex(a, 8), tohex(b, 8));
  ASSERT_EQ(qds_get_macex(3, 11, d, 20, a), 0);
  ASSERT_EQ(qds_set_mac_x99(11, d, 20, b), 0);
  EXPECT_EQ(tohex(a, 8), tohex(b, 8));

  // Main keys: under the transport key, under the current main key, in clear.
  auto tk = unhex("00112233445566778899AABBCCDDEEFF");
  ASSERT_EQ(qdsdk_save_plaintext_key(4, 0, tk.data(), kcv), 0);
  auto mk1 = unhex("0F0F0F0F0F0F0F0FF0F0F0F0F0F0F0F0"), mk2 = unhex("2222222222222222DDDDDDDDDDDDDDDD");
  // The first argument chooses the unwrapping key: 0 is the transport key, 1 the main key now at
  // index 12, and 2 means the key is given in clear.
  ASSERT_EQ(qds_save_encrypted_mk(0, 12, ecb(EVP_des_ede_ecb(), true, tk, mk1).data(), kcv), 0);
  EXPECT_EQ(tohex(GetMainKey(12), 16), tohex(mk1));
  ASSERT_EQ(qds_save_encrypted_mk(1, 12, ecb(EVP_des_ede_ecb(), true, mk1, mk2).data(), kcv), 0);
  EXPECT_EQ(tohex(GetMainKey(12), 16), tohex(mk2));
  ASSERT_EQ(qds_save_encrypted_mk(2, 12, mk1.data(), kcv), 0);
  EXPECT_EQ(tohex(GetMainKey(12), 16), tohex(mk1));
  EXPECT_EQ(tohex(kcv, 4), tohex(ecb(EVP_des_ede_ecb(), true, mk1, std::vector<unsigned char>(8, 0)).data(), 4));
}

TEST(TamrixCipher, Sm4GbT32907AndSoftwareDes) {
  // GB/T 32907-2016 example: key and plaintext 0123456789ABCDEFFEDCBA9876543210.
  auto k = unhex("0123456789ABCDEFFEDCBA9876543210");
  unsigned char out[16], back[16];
  // qd_sm4Calc takes output, input, key, then 1 to encipher or 0 to decipher. The same 16 bytes
  // serve as key and plaintext here.
  ASSERT_EQ(qd_sm4Calc(out, k.data(), k.data(), 1, 0), 0);
  EXPECT_EQ(tohex(out, 16), "681EDF34D206965E86B3E94F536E4246");
  ASSERT_EQ(qd_sm4Calc(back, out, k.data(), 0, 0), 0);
  EXPECT_EQ(tohex(back, 16), tohex(k));
  // FIPS 46 example and OpenSSL's DES on further blocks.
  // Single DES needs the legacy provider. Both stay loaded for the process:
  // unloading them would leave the later cases with no provider at all.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)deflt;
  unsigned char d[8];
  // sbi_des takes input, key, output, then 0 to encipher or 1 to decipher.
  sbi_des(unhex("0123456789ABCDEF").data(), unhex("133457799BBCDFF1").data(), d, 0);
  EXPECT_EQ(tohex(d, 8), "85E813540F0AB405");
  for (int i = 0; i < 20; i++) {
    std::vector<unsigned char> key(8), blk(8);
    for (int j = 0; j < 8; j++) {
      // Key and block bytes come from the loop counters, wrapping modulo 256 through the cast, so
      // each round uses different values.
      key[j] = static_cast<unsigned char>(i * 31 + j * 17);
      blk[j] = static_cast<unsigned char>(i * 7 + j * 101);
    }
    sbi_des(blk.data(), key.data(), d, 0);
    // EVP_des_ecb is single DES and needs the legacy provider loaded above.
    EXPECT_EQ(tohex(d, 8), tohex(ecb(EVP_des_ecb(), true, key, blk)));
    unsigned char p[8];
    sbi_des(d, key.data(), p, 1);
    EXPECT_EQ(tohex(p, 8), tohex(blk));
    std::vector<unsigned char> sk(16), sb(16);
    for (int j = 0; j < 16; j++) {
      sk[j] = static_cast<unsigned char>(i * 13 + j * 29);
      sb[j] = static_cast<unsigned char>(i * 3 + j * 59);
    }
    qd_sm4Calc(out, sb.data(), sk.data(), 1, 0);
    EXPECT_EQ(tohex(out, 16), tohex(ecb(EVP_sm4_ecb(), true, sk, sb)));
  }
}

// ECB under a key of 8, 16 or 24 bytes by the openssl command (single DES
// as triple DES with three equal keys, which needs no legacy provider).
std::vector<unsigned char> openssl_ecb(const std::string& dir, const std::vector<unsigned char>& key,
                                       const std::vector<unsigned char>& data, bool decrypt) {
  std::string k(key.begin(), key.end());
  // An 8-byte key K becomes K|K|K, and three-key triple DES with equal keys gives the same result
  // as single DES.
  if (k.size() == 8) k += k + k;
  // A 16-byte key uses two-key ECB; 8- and 24-byte keys both end up 24 bytes and use three-key
  // ECB.
  const std::string out = testsupport::OpensslEnc(dir, k.size() == 16 ? "des-ede-ecb" : "des-ede3-ecb",
                                                  testsupport::Hex(k), std::string(data.begin(), data.end()), decrypt);
  return std::vector<unsigned char>(out.begin(), out.end());
}

// The check value by the openssl command: the first 4 bytes of 8 zero bytes enciphered.
std::string openssl_kcv(const std::string& dir, const std::vector<unsigned char>& key) {
  // Eight hex characters are the first 4 bytes.
  return tohex(openssl_ecb(dir, key, std::vector<unsigned char>(8, 0), false)).substr(0, 8);
}

TEST_F(Security, Get3desIsEcbUnderTheCallersKey) {
  const struct {
    const char* key;
    int len;
    int result;
  } cases[] = {
      {"0123456789ABCDEF", 8, 0},
      {"0123456789ABCDEF", 32, 0},
      {"0123456789ABCDEFFEDCBA9876543210", 8, 0},
      {"0123456789ABCDEFFEDCBA9876543210", 24, 0},
      {"0123456789ABCDEFFEDCBA98765432101122334455667788", 16, 0},
      {"0123456789ABCDEFFEDCBA9876543210", 12, -1},  // not whole blocks
      {"0123456789ABCDEFFEDCBA98", 16, -1},          // 12-byte key
  };
  std::vector<unsigned char> data(32);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 5);
  for (const auto& c : cases) {
    const auto key = unhex(c.key);
    // out is 40 bytes filled with 0xEE, so the byte just past c.len shows whether the call wrote
    // beyond the data.
    std::vector<unsigned char> out(40, 0xEE);
    // Data lengths must be whole 8-byte blocks, and keys 8, 16 or 24 bytes. A 12-byte length or a
    // 12-byte key returns -1.
    EXPECT_EQ(qds_get_3des(data.data(), out.data(), c.len, key.data(), static_cast<int>(key.size())), c.result)
        << c.key << " " << c.len;
    if (c.result != 0) continue;
    const std::vector<unsigned char> in(data.begin(), data.begin() + c.len);
    EXPECT_EQ(tohex(out.data(), static_cast<size_t>(c.len)), tohex(openssl_ecb(root_, key, in, false)))
        << c.key << " " << c.len;
    EXPECT_EQ(out[static_cast<size_t>(c.len)], 0xEE);  // nothing past the data
  }
  unsigned char out[8];
  // A null input or a null key is refused with -1.
  EXPECT_EQ(qds_get_3des(nullptr, out, 8, kTdesKey.data(), 16), -1);
  EXPECT_EQ(qds_get_3des(data.data(), out, 8, nullptr, 16), -1);
}

TEST_F(Security, SaveEncryptedKeyUnwrapsUnderTheTransportOrMainKey) {
  unsigned char kcv[4];
  const auto tk = unhex("1C1C1C1C1C1C1C1CE3E3E3E3E3E3E3E3"), mk = unhex("0123456789ABCDEFFEDCBA9876543210");
  ASSERT_EQ(qdsdk_save_plaintext_key(4, 0, tk.data(), kcv), 0);
  // The main key of index 4 unwraps the PIN, MAC and track keys at index 4. Main keys come under
  // the transport key.
  ASSERT_EQ(qdsdk_save_plaintext_key(0, 4, mk.data(), kcv), 0);
  const struct {
    const char* what;
    int index, type;
    bool under_main;  // else under the transport key
    unsigned char* (*stored)(int);
  } cases[] = {
      {"PIN key", 4, 1, true, GetPinEnc},
      {"MAC key", 4, 2, true, GetMacEnc},
      {"track key", 4, 3, true, GetMagdec},
      {"main key", 9, 0, false, GetMainKey},
      {"main key at the last index", 99, 0, false, GetMainKey},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> key = unhex("A1B2C3D4E5F60718293A4B5C6D7E8F90");
    // Adding type + index to the first byte gives each row its own key. For the PIN key row, 0xA1
    // + 1 + 4 = 0xA6.
    key[0] = static_cast<unsigned char>(key[0] + c.type + c.index);  // a key of each row's own
    const auto wrapped = openssl_ecb(root_, c.under_main ? mk : tk, key, false);
    ASSERT_EQ(wrapped.size(), 16u);
    std::memset(kcv, 0, sizeof kcv);
    ASSERT_EQ(qds_save_encrypted_key(0, c.index, c.type, wrapped.data(), 0, kcv), 0) << c.what;
    EXPECT_EQ(tohex(c.stored(c.index), 16), tohex(key)) << c.what;
    EXPECT_EQ(tohex(kcv, 4), openssl_kcv(root_, key)) << c.what;
  }
  // A new transport key comes under the old one.
  const auto tk2 = unhex("5E5E5E5E5E5E5E5EA7A7A7A7A7A7A7A7");
  // Type 4 at index 0 replaces the transport key, unwrapped under the old one.
  ASSERT_EQ(qds_save_encrypted_key(0, 0, 4, openssl_ecb(root_, tk, tk2, false).data(), 0, kcv), 0);
  EXPECT_EQ(tohex(GetTransKey(), 16), tohex(tk2));
  EXPECT_EQ(tohex(kcv, 4), openssl_kcv(root_, tk2));

  // Single and triple length follow the module key size.
  for (int size : {8, 24}) {
    qds_set_key_size(size);
    std::vector<unsigned char> m = unhex("0123456789ABCDEFFEDCBA98765432100F1E2D3C4B5A6978");
    std::vector<unsigned char> k = unhex("133457799BBCDFF1F1DFBC9B79573413A0B1C2D3E4F50617");
    m.resize(static_cast<size_t>(size));
    k.resize(static_cast<size_t>(size));
    ASSERT_EQ(qdsdk_save_plaintext_key(0, 20 + size, m.data(), kcv), 0);
    ASSERT_EQ(qds_save_encrypted_key(0, 20 + size, 2, openssl_ecb(root_, m, k, false).data(), 0, kcv), 0) << size;
    EXPECT_EQ(tohex(GetMacEnc(20 + size), static_cast<size_t>(size)), tohex(k)) << size;
    EXPECT_EQ(tohex(kcv, 4), openssl_kcv(root_, k)) << size;
  }
  qds_set_key_size(16);

  // Refusals store nothing.
  const std::vector<unsigned char> ones(16, '1'), wrapped = openssl_ecb(root_, mk, kTdesKey, false);
  // A '1'-filled main key at index 7 makes type 2 at index 7 refused with -3.
  ASSERT_EQ(qdsdk_save_plaintext_key(0, 7, ones.data(), kcv), 0);
  const struct {
    const char* what;
    int index, type;
    const unsigned char* data;
    int result;
  } refusals[] = {
      {"no main key at the index", 6, 1, wrapped.data(), -3},
      {"main key all '1'", 7, 2, wrapped.data(), -3},
      {"index 100", 100, 1, wrapped.data(), -1},
      {"index -1", -1, 0, wrapped.data(), -1},
      {"type 5", 4, 5, wrapped.data(), -1},
      {"type -1", 4, -1, wrapped.data(), -1},
      {"no data", 4, 1, nullptr, -1},
  };
  // A snapshot of the PIN key at index 4 shows that the refusals at index 4 leave it as it was.
  const std::string pin4 = tohex(GetPinEnc(4), 16);
  for (const auto& r : refusals) {
    EXPECT_EQ(qds_save_encrypted_key(0, r.index, r.type, r.data, 0, kcv), r.result) << r.what;
  }
  EXPECT_EQ(tohex(GetPinEnc(6), 16), std::string(32, '0'));
  EXPECT_EQ(tohex(GetMacEnc(7), 16), std::string(32, '0'));
  EXPECT_EQ(tohex(GetPinEnc(4), 16), pin4);
  EXPECT_EQ(log_text().find(tohex(kTdesKey)), std::string::npos);
}

TEST_F(Security, DeleteKeyDoesNothingAndEveryKeyStays) {
  unsigned char kcv[4];
  const auto key = unhex("0123456789ABCDEFFEDCBA9876543210");
  // One key is stored under all four types at index 3, and the same key as the transport key.
  for (int type = 0; type <= 3; ++type) ASSERT_EQ(qdsdk_save_plaintext_key(type, 3, key.data(), kcv), 0);
  ASSERT_EQ(qdsdk_save_plaintext_key(4, 0, key.data(), kcv), 0);
  const int rows[][2] = {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {0, 4}, {100, 1}, {-1, 0}, {3, 9}, {50, 2}};
  // qds_delete_key returns 0 for every row, including index 100, -1 and type 9, and the checks
  // below show no key is erased.
  for (const auto& r : rows) EXPECT_EQ(qds_delete_key(r[0], r[1]), 0) << r[0] << "/" << r[1];
  for (auto* get : {GetMainKey, GetPinEnc, GetMacEnc, GetMagdec}) EXPECT_EQ(tohex(get(3), 16), tohex(key));
  EXPECT_EQ(tohex(GetTransKey(), 16), tohex(key));
  // The PIN key still enciphers as the openssl command does.
  const auto block = unhex("041225EEEEEEEEEE");
  unsigned char out[8];
  // The PIN key of index 3 enciphers one block in ECB, checked against the openssl command.
  ASSERT_EQ(qdsdk_3des_run(1, 3, 0, block.data(), 8, out), 0);
  EXPECT_EQ(tohex(out, 8), tohex(openssl_ecb(root_, key, block, false)));
}

}  // namespace
