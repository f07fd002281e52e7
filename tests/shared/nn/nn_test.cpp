// NN_* results checked against OpenSSL's BIGNUM on random operands.
#include "nn.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using Ctx = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

// Bn owns its BIGNUM and frees it with BN_free when it goes out of scope.
Bn bn_new() { return Bn(BN_new(), BN_free); }

// A number of `digits` digits with a random number of significant bits.
std::vector<NN_DIGIT> random_nn(std::mt19937& rng, unsigned digits, unsigned maxBits) {
  // The buffer has room for a double-length result, so the same vector can be passed where a call
  // needs that much space.
  std::vector<NN_DIGIT> a(NN_MAX_DIGITS * 2, 0);
  // Takes between 1 and maxBits significant bits. For bits = 40, two digits are filled and a[1] is
  // masked with 0xFF, leaving 8 bits.
  unsigned bits = 1 + rng() % maxBits;
  for (unsigned i = 0; i < (bits + 31) / 32; i++) a[i] = rng();
  if (bits % 32) a[(bits - 1) / 32] &= (1u << (bits % 32)) - 1;
  (void)digits;
  return a;
}

Bn to_bn(const NN_DIGIT* a, unsigned digits) {
  // NN_Encode writes the digits most significant byte first, as the EdgeCases test shows, which is
  // the byte order BN_bin2bn reads.
  std::vector<unsigned char> bytes(digits * 4);
  NN_Encode(bytes.data(), bytes.size(), a, digits);
  Bn b = bn_new();
  BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), b.get());
  return b;
}

void expect_eq(const NN_DIGIT* a, unsigned digits, const BIGNUM* want, const char* what) {
  Bn got = to_bn(a, digits);
  // On a mismatch both values are printed in hex, next to the name of the operation.
  EXPECT_EQ(BN_cmp(got.get(), want), 0) << what << ": got " << BN_bn2hex(got.get()) << " want "
                                         << BN_bn2hex(want);
}

class NnVsBignum : public ::testing::Test {
 protected:
  // A fixed seed makes any failing round repeat on the next run.
  std::mt19937 rng{20261212};
  Ctx ctx{BN_CTX_new(), BN_CTX_free};
};

TEST_F(NnVsBignum, AddSubMultDivMod) {
  for (int round = 0; round < 300; round++) {
    unsigned digits = 1 + rng() % NN_MAX_DIGITS;
    auto b = random_nn(rng, digits, digits * 32);
    auto c = random_nn(rng, digits, digits * 32);
    Bn B = to_bn(b.data(), digits), C = to_bn(c.data(), digits);
    Bn want = bn_new();
    std::vector<NN_DIGIT> a(NN_MAX_DIGITS * 2 + 1, 0);

    NN_DIGIT carry = NN_Add(a.data(), b.data(), c.data(), digits);
    // The carry out of the top digit is stored as one extra digit, so the sum is compared over
    // digits + 1.
    a[digits] = carry;
    BN_add(want.get(), B.get(), C.get());
    expect_eq(a.data(), digits + 1, want.get(), "add");

    // Subtraction is only checked when b >= c, where the BIGNUM result is not negative and NN_Sub
    // must report no borrow.
    if (NN_Cmp(b.data(), c.data(), digits) >= 0) {
      EXPECT_EQ(NN_Sub(a.data(), b.data(), c.data(), digits), 0u);
      BN_sub(want.get(), B.get(), C.get());
      expect_eq(a.data(), digits, want.get(), "sub");
    }
    EXPECT_EQ(NN_Cmp(b.data(), c.data(), digits), BN_cmp(B.get(), C.get()));

    NN_Mult(a.data(), b.data(), c.data(), digits);
    BN_mul(want.get(), B.get(), C.get(), ctx.get());
    // The product of two numbers of `digits` digits fills 2 * digits digits.
    expect_eq(a.data(), 2 * digits, want.get(), "mult");

    if (!NN_Zero(c.data(), digits)) {
      // divide the product by an operand of fewer digits
      unsigned dDigits = 1 + rng() % digits;
      auto d = random_nn(rng, dDigits, dDigits * 32);
      // A divisor that came out zero is made 1, since NN_Div writes nothing when dividing by zero.
      if (NN_Zero(d.data(), dDigits)) d[0] = 1;
      std::vector<NN_DIGIT> prod(a.begin(), a.begin() + 2 * digits);
      std::vector<NN_DIGIT> q(2 * NN_MAX_DIGITS, 0), r(NN_MAX_DIGITS, 0);
      NN_Div(q.data(), r.data(), prod.data(), 2 * digits, d.data(), dDigits);
      Bn P = to_bn(prod.data(), 2 * digits), D = to_bn(d.data(), dDigits), R = bn_new();
      BN_div(want.get(), R.get(), P.get(), D.get(), ctx.get());
      expect_eq(q.data(), 2 * digits, want.get(), "div quotient");
      expect_eq(r.data(), dDigits, R.get(), "div remainder");
      // NN_Mod must give the same remainder as NN_Div.
      NN_Mod(r.data(), prod.data(), 2 * digits, d.data(), dDigits);
      expect_eq(r.data(), dDigits, R.get(), "mod");
    }
  }
}

TEST_F(NnVsBignum, ModMultModExpGcdModInv) {
  for (int round = 0; round < 40; round++) {
    unsigned digits = 1 + rng() % NN_MAX_DIGITS;
    auto d = random_nn(rng, digits, digits * 32);
    d[0] |= 1;  // odd modulus, above 1 once the top bits are random
    // An odd d below 2 bits is 1, which is replaced by 3 so the modulus stays above 1.
    if (NN_Bits(d.data(), digits) < 2) d[0] = 3;
    // The operands are sized to the modulus's significant digits, dd.
    unsigned dd = NN_Digits(d.data(), digits);
    auto b = random_nn(rng, dd, dd * 32);
    auto c = random_nn(rng, dd, dd * 32);
    // Both operands are reduced in place, so each NN_ call gets inputs in [0, d).
    NN_Mod(b.data(), b.data(), dd, d.data(), dd);
    NN_Mod(c.data(), c.data(), dd, d.data(), dd);
    Bn B = to_bn(b.data(), dd), C = to_bn(c.data(), dd), D = to_bn(d.data(), dd), want = bn_new();
    std::vector<NN_DIGIT> a(NN_MAX_DIGITS * 2, 0);

    NN_ModMult(a.data(), b.data(), c.data(), d.data(), dd);
    BN_mod_mul(want.get(), B.get(), C.get(), D.get(), ctx.get());
    expect_eq(a.data(), dd, want.get(), "modmult");

    unsigned eDigits = 1 + rng() % dd;
    auto e = random_nn(rng, eDigits, eDigits * 32);
    Bn E = to_bn(e.data(), eDigits);
    NN_ModExp(a.data(), b.data(), e.data(), eDigits, d.data(), dd);
    BN_mod_exp(want.get(), B.get(), E.get(), D.get(), ctx.get());
    expect_eq(a.data(), dd, want.get(), "modexp");

    NN_Gcd(a.data(), b.data(), d.data(), dd);
    BN_gcd(want.get(), B.get(), D.get(), ctx.get());
    expect_eq(a.data(), dd, want.get(), "gcd");
    // An inverse exists only when the gcd is 1 and b is not zero.
    if (BN_is_one(want.get()) && !NN_Zero(b.data(), dd)) {
      NN_ModInv(a.data(), b.data(), d.data(), dd);
      ASSERT_NE(BN_mod_inverse(want.get(), B.get(), D.get(), ctx.get()), nullptr);
      expect_eq(a.data(), dd, want.get(), "modinv");
    }
  }
}

TEST_F(NnVsBignum, ShiftsBitsAndDigits) {
  for (int round = 0; round < 200; round++) {
    unsigned digits = 1 + rng() % NN_MAX_DIGITS;
    auto b = random_nn(rng, digits, digits * 32);
    // Shift counts stay within 0..31, that is, within one digit.
    unsigned s = rng() % 32;
    Bn B = to_bn(b.data(), digits), want = bn_new();
    std::vector<NN_DIGIT> a(NN_MAX_DIGITS + 1, 0);
    // Bits shifted out of the top digit come back as the return value and are stored as an extra
    // digit.
    a[digits] = NN_LShift(a.data(), b.data(), s, digits);
    BN_lshift(want.get(), B.get(), static_cast<int>(s));
    expect_eq(a.data(), digits + 1, want.get(), "lshift");
    NN_RShift(a.data(), b.data(), s, digits);
    BN_rshift(want.get(), B.get(), static_cast<int>(s));
    expect_eq(a.data(), digits, want.get(), "rshift");
    EXPECT_EQ(NN_Bits(b.data(), digits), static_cast<unsigned>(BN_num_bits(B.get())));
    // The digit count is the bit count rounded up to whole 32-bit digits.
    EXPECT_EQ(NN_Digits(b.data(), digits), (static_cast<unsigned>(BN_num_bits(B.get())) + 31) / 32);
    // The bit stays below digits * 32, so the power of two fits in the digits given.
    unsigned bit = rng() % (digits * 32);
    NN_Assign2Exp(a.data(), bit, digits);
    BN_zero(want.get());
    BN_set_bit(want.get(), static_cast<int>(bit));
    expect_eq(a.data(), digits, want.get(), "assign2exp");
  }
}

TEST(Nn, EdgeCases) {
  NN_DIGIT a[2] = {0x0102, 0};
  unsigned char out4[4], out1[1];
  // Output is big-endian and zero-padded: 0x0102 in 4 bytes is 0, 0, 1, 2. With a single byte,
  // only the low byte, 2, is kept.
  NN_Encode(out4, 4, a, 1);
  EXPECT_EQ(std::vector<unsigned char>(out4, out4 + 4), (std::vector<unsigned char>{0, 0, 1, 2}));
  NN_Encode(out1, 1, a, 1);
  EXPECT_EQ(out1[0], 2);

  const unsigned char in[3] = {1, 2, 3};
  NN_DIGIT d[2] = {0xdead, 0xbeef};
  // Three bytes become the low digit 0x00010203. The upper digit is cleared rather than keeping
  // 0xbeef.
  NN_Decode(d, 2, in, 3);
  EXPECT_EQ(d[0], 0x00010203u);
  EXPECT_EQ(d[1], 0u);

  NN_DIGIT src[2] = {0x80000001, 1}, dst[2] = {7, 7};
  // A shift of a whole digit returns 0 and leaves dst untouched.
  EXPECT_EQ(NN_LShift(dst, src, 32, 2), 0u);
  EXPECT_EQ(dst[0], 7u);
  // 0x80000001 << 1 gives 2 and carries 1 into the next digit, so (1 << 1) | 1 = 3. Nothing leaves
  // the top digit, so the return is 0.
  EXPECT_EQ(NN_LShift(dst, src, 1, 2), 0u);
  EXPECT_EQ(dst[0], 2u);
  EXPECT_EQ(dst[1], 3u);

  NN_Assign2Exp(dst, 64, 2);  // beyond the digits: stays zero
  EXPECT_TRUE(NN_Zero(dst, 2));

  NN_DIGIT q[2] = {5, 5}, r[1] = {5}, zero[1] = {0};
  NN_Div(q, r, src, 2, zero, 1);  // division by zero writes nothing
  EXPECT_EQ(q[0], 5u);
  EXPECT_EQ(r[0], 5u);

  NN_DIGIT hi, lo, prod[2];
  // (2^32 - 1)^2 = 2^64 - 2^33 + 1, whose high digit is 0xFFFFFFFE and low digit is 1.
  dmult(0xFFFFFFFF, 0xFFFFFFFF, &hi, &lo);
  EXPECT_EQ(hi, 0xFFFFFFFEu);
  EXPECT_EQ(lo, 1u);
  // 0xFFFFFFFF * 2 = 0x1FFFFFFFE, stored low digit first.
  NN_DigitMult(prod, 0xFFFFFFFF, 2);
  EXPECT_EQ(prod[1], 1u);
  EXPECT_EQ(prod[0], 0xFFFFFFFEu);
  NN_DIGIT quot = 0, num[2] = {0, 1};
  // num holds 2^32, low digit first, and half of that is 0x80000000.
  NN_DigitDiv(&quot, num, 2);
  EXPECT_EQ(quot, 0x80000000u);
  // NN_DigitBits counts significant bits: none for 0, all 32 when the top bit is set.
  EXPECT_EQ(NN_DigitBits(0), 0u);
  EXPECT_EQ(NN_DigitBits(0x80000000), 32u);

  // subdigitmult: 10 - 3 x 4 borrows one
  NN_DIGIT ten[1] = {10}, four[1] = {4}, res[1];
  EXPECT_EQ(subdigitmult(res, ten, 3, four, 1), 1u);
  // 10 - 12 = -2 wraps modulo 2^32, and the borrow is returned separately.
  EXPECT_EQ(res[0], static_cast<NN_DIGIT>(-2));
}

}  // namespace
