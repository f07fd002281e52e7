// Natural-number arithmetic on 32-bit digits. Every operation tolerates its
// output aliasing an input; working numbers are wiped before returning since
// they may hold key material.
#include "nn.h"

#include <cstring>

namespace {

// Sizes every scratch buffer below. Digit counts above it, or above twice it for products, overrun
// them.
constexpr unsigned kMax = NN_MAX_DIGITS;

// Writes go through a volatile pointer so the compiler cannot drop a zeroing of memory that is not
// read again.
void wipe(void* p, size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

}  // namespace

extern "C" {

// Bytes are taken from the end of b, four to a digit. b = 01 02 03 04 05 with 2 digits gives
// a[0]=0x02030405 and a[1]=0x01.
void NN_Decode(NN_DIGIT* a, unsigned int digits, const unsigned char* b, unsigned int len) {
  unsigned int i = 0;
  int j = static_cast<int>(len) - 1;
  for (; i < digits && j >= 0; i++) {
    NN_DIGIT t = 0;
    for (unsigned u = 0; j >= 0 && u < NN_DIGIT_BITS; j--, u += 8) t |= static_cast<NN_DIGIT>(b[j]) << u;
    a[i] = t;
  }
  for (; i < digits; i++) a[i] = 0;
}

// Digits fill a from its last byte backwards; bytes past the number are zeroed, and digits that do
// not fit in len are dropped.
void NN_Encode(unsigned char* a, unsigned int len, const NN_DIGIT* b, unsigned int digits) {
  unsigned int i = 0;
  int j = static_cast<int>(len) - 1;
  for (; i < digits && j >= 0; i++) {
    NN_DIGIT t = b[i];
    for (unsigned u = 0; j >= 0 && u < NN_DIGIT_BITS; j--, u += 8) a[j] = static_cast<unsigned char>(t >> u);
  }
  for (; j >= 0; j--) a[j] = 0;
}

void NN_Assign(NN_DIGIT* a, const NN_DIGIT* b, unsigned int digits) {
  // memmove allows a and b to overlap.
  if (a != b) std::memmove(a, b, digits * sizeof(NN_DIGIT));
}

void NN_AssignZero(NN_DIGIT* a, unsigned int digits) {
  for (unsigned i = 0; i < digits; i++) a[i] = 0;
}

void NN_Assign2Exp(NN_DIGIT* a, unsigned int b, unsigned int digits) {
  NN_AssignZero(a, digits);
  // A power at or past the array's width leaves a zero.
  if (b >= digits * NN_DIGIT_BITS) return;
  a[b / NN_DIGIT_BITS] = static_cast<NN_DIGIT>(1) << (b % NN_DIGIT_BITS);
}

NN_DIGIT NN_Add(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits) {
  uint64_t carry = 0;
  for (unsigned i = 0; i < digits; i++) {
    // A 64-bit sum holds two digits plus a carry, so the carry out is always 0 or 1.
    uint64_t s = static_cast<uint64_t>(b[i]) + c[i] + carry;
    a[i] = static_cast<NN_DIGIT>(s);
    carry = s >> 32;
  }
  return static_cast<NN_DIGIT>(carry);
}

NN_DIGIT NN_Sub(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits) {
  NN_DIGIT borrow = 0;
  for (unsigned i = 0; i < digits; i++) {
    // Going below zero wraps the upper 32 bits to ones: 0 - 1 sets a[i]=0xFFFFFFFF and borrow 1.
    uint64_t d = static_cast<uint64_t>(b[i]) - c[i] - borrow;
    a[i] = static_cast<NN_DIGIT>(d);
    borrow = (d >> 32) ? 1 : 0;
  }
  return borrow;
}

void NN_Mult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits) {
  // The product is built in t and copied out, so a may alias b or c; a must hold 2 × digits.
  NN_DIGIT t[2 * kMax];
  NN_AssignZero(t, 2 * digits);
  // Only up to each factor's top nonzero digit is multiplied; t was zeroed across 2 × digits, so
  // the higher product digits stay 0.
  unsigned bd = NN_Digits(b, digits), cd = NN_Digits(c, digits);
  for (unsigned i = 0; i < bd; i++) {
    uint64_t carry = 0;
    for (unsigned j = 0; j < cd; j++) {
      // At most (2^32-1)^2 + 2(2^32-1) = 2^64-1, so p never overflows.
      uint64_t p = static_cast<uint64_t>(b[i]) * c[j] + t[i + j] + carry;
      t[i + j] = static_cast<NN_DIGIT>(p);
      carry = p >> 32;
    }
    t[i + cd] = static_cast<NN_DIGIT>(carry);
  }
  NN_Assign(a, t, 2 * digits);
  wipe(t, sizeof t);
}

NN_DIGIT NN_LShift(NN_DIGIT* a, const NN_DIGIT* b, unsigned int c, unsigned int digits) {
  if (c >= NN_DIGIT_BITS) return 0;
  NN_DIGIT carry = 0;
  for (unsigned i = 0; i < digits; i++) {
    NN_DIGIT bi = b[i];
    a[i] = (bi << c) | carry;
    // When c is 0 the carry is set to 0 directly, since shifting a 32-bit value by 32 is
    // undefined.
    carry = c ? (bi >> (NN_DIGIT_BITS - c)) : 0;
  }
  return carry;
}

NN_DIGIT NN_RShift(NN_DIGIT* a, const NN_DIGIT* b, unsigned int c, unsigned int digits) {
  if (c >= NN_DIGIT_BITS) return 0;
  NN_DIGIT carry = 0;
  for (int i = static_cast<int>(digits) - 1; i >= 0; i--) {
    NN_DIGIT bi = b[i];
    a[i] = (bi >> c) | carry;
    carry = c ? (bi << (NN_DIGIT_BITS - c)) : 0;
  }
  return carry;
}

void dmult(NN_DIGIT a, NN_DIGIT b, NN_DIGIT* high, NN_DIGIT* low) {
  uint64_t p = static_cast<uint64_t>(a) * b;
  *high = static_cast<NN_DIGIT>(p >> 32);
  *low = static_cast<NN_DIGIT>(p);
}

void NN_DigitMult(NN_DIGIT a[2], NN_DIGIT b, NN_DIGIT c) { dmult(b, c, &a[1], &a[0]); }

void NN_DigitDiv(NN_DIGIT* a, const NN_DIGIT b[2], NN_DIGIT c) {
  // A zero divisor leaves *a as it was.
  if (c == 0) return;
  uint64_t n = (static_cast<uint64_t>(b[1]) << 32) | b[0];
  uint64_t q = n / c;
  *a = q > NN_MAX_DIGIT ? NN_MAX_DIGIT : static_cast<NN_DIGIT>(q);
}

NN_DIGIT subdigitmult(NN_DIGIT* a, const NN_DIGIT* b, NN_DIGIT c, const NN_DIGIT* d, unsigned int digits) {
  // With c of 0 nothing is subtracted, and b is copied.
  if (c == 0) {
    NN_Assign(a, b, digits);
    return 0;
  }
  NN_DIGIT borrow = 0;
  for (unsigned i = 0; i < digits; i++) {
    // c x d[i] + borrow never exceeds 2^64 - 2^32.
    uint64_t p = static_cast<uint64_t>(c) * d[i] + borrow;
    NN_DIGIT lo = static_cast<NN_DIGIT>(p);
    NN_DIGIT r = b[i] - lo;
    // The borrow into the next digit is the product's high word, plus 1 when the low subtraction
    // wrapped (r above b[i]).
    borrow = static_cast<NN_DIGIT>(p >> 32) + (r > b[i] ? 1 : 0);
    a[i] = r;
  }
  return borrow;
}

// Compares from the most significant digit down; the first difference decides 1 or -1.
int NN_Cmp(const NN_DIGIT* a, const NN_DIGIT* b, unsigned int digits) {
  for (int i = static_cast<int>(digits) - 1; i >= 0; i--) {
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return -1;
  }
  return 0;
}

int NN_Zero(const NN_DIGIT* a, unsigned int digits) {
  for (unsigned i = 0; i < digits; i++)
    if (a[i]) return 0;
  return 1;
}

unsigned int NN_DigitBits(NN_DIGIT a) {
  unsigned n = 0;
  // Bit length: 0 gives 0, 1 gives 1 and 0x80000000 gives 32.
  for (; a; a >>= 1) n++;
  return n;
}

unsigned int NN_Digits(const NN_DIGIT* a, unsigned int digits) {
  int i = static_cast<int>(digits) - 1;
  for (; i >= 0; i--)
    if (a[i]) break;
  // Returns 0 for a zero number.
  return static_cast<unsigned>(i + 1);
}

unsigned int NN_Bits(const NN_DIGIT* a, unsigned int digits) {
  unsigned d = NN_Digits(a, digits);
  if (d == 0) return 0;
  // With two digits in use and a[1]=5, the result is 32 + 3 = 35.
  return (d - 1) * NN_DIGIT_BITS + NN_DigitBits(a[d - 1]);
}

// Long division: the divisor is normalised so its top digit has bit 31 set,
// each quotient digit is estimated from the running remainder's top two
// digits over (top divisor digit + 1) and corrected upwards.
void NN_Div(NN_DIGIT* a, NN_DIGIT* b, const NN_DIGIT* c, unsigned int cDigits, const NN_DIGIT* d,
            unsigned int dDigits) {
  unsigned dd = NN_Digits(d, dDigits);
  if (dd == 0) return;
  // cc has one digit beyond twice kMax, to take the bits shifted out of c's top.
  NN_DIGIT cc[2 * kMax + 1], dn[kMax], q[2 * kMax];
  NN_AssignZero(cc, 2 * kMax + 1);
  // A top digit of 0x00010000 has 17 bits, so the shift is 15. It is at most 31, since that digit
  // is nonzero.
  unsigned shift = NN_DIGIT_BITS - NN_DigitBits(d[dd - 1]);
  cc[cDigits] = NN_LShift(cc, c, shift, cDigits);
  NN_LShift(dn, d, shift, dd);
  NN_DIGIT t = dn[dd - 1];
  NN_AssignZero(q, cDigits);
  for (int i = static_cast<int>(cDigits) - static_cast<int>(dd); i >= 0; i--) {
    NN_DIGIT ai;
    // When t is 0xFFFFFFFF, t + 1 would wrap to 0, so the remainder's top digit serves as the
    // estimate.
    if (t == NN_MAX_DIGIT)
      ai = cc[i + dd];
    else
      NN_DigitDiv(&ai, &cc[i + dd - 1], t + 1);
    // Subtracts ai × dn from the window cc[i..i+dd-1]; the borrow out comes off the window's top
    // digit cc[i+dd].
    cc[i + dd] -= subdigitmult(&cc[i], &cc[i], ai, dn, dd);
    // While a top digit is left, or the window is still at least dn, the quotient digit goes up by
    // one and dn is subtracted again.
    while (cc[i + dd] || NN_Cmp(&cc[i], dn, dd) >= 0) {
      ai++;
      cc[i + dd] -= NN_Sub(&cc[i], &cc[i], dn, dd);
    }
    q[i] = ai;
  }
  NN_Assign(a, q, cDigits);
  NN_AssignZero(b, dDigits);
  // Shifting back by the same amount undoes the normalisation, leaving the true remainder in b's
  // low dd digits.
  NN_RShift(b, cc, shift, dd);
  wipe(cc, sizeof cc);
  wipe(dn, sizeof dn);
  wipe(q, sizeof q);
}

void NN_Mod(NN_DIGIT* a, const NN_DIGIT* b, unsigned int bDigits, const NN_DIGIT* c, unsigned int cDigits) {
  // t takes a quotient of up to twice kMax digits, as NN_ModMult passes a double-width b.
  NN_DIGIT t[2 * kMax], r[kMax];
  NN_Div(t, r, b, bDigits, c, cDigits);
  NN_Assign(a, r, cDigits);
  wipe(t, sizeof t);
  wipe(r, sizeof r);
}

void NN_ModMult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d, unsigned int digits) {
  NN_DIGIT t[2 * kMax];
  // The full double-width product is formed before reduction, so nothing is lost before the
  // modulus.
  NN_Mult(t, b, c, digits);
  NN_Mod(a, t, 2 * digits, d, digits);
  wipe(t, sizeof t);
}

// Left-to-right exponentiation in 2-bit windows.
void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int cDigits, const NN_DIGIT* d,
               unsigned int dDigits) {
  // pw holds b, b^2 and b^3 mod d, one entry for each nonzero 2-bit window.
  NN_DIGIT pw[3][kMax], t[kMax];
  NN_Mod(pw[0], b, dDigits, d, dDigits);
  NN_ModMult(pw[1], pw[0], pw[0], d, dDigits);
  NN_ModMult(pw[2], pw[1], pw[0], d, dDigits);
  NN_AssignZero(t, dDigits);
  t[0] = 1;
  // Starts from 1 reduced mod d, so d = 1 gives 0. A zero exponent skips the loop and returns this
  // value.
  NN_Mod(t, t, dDigits, d, dDigits);
  unsigned cd = NN_Digits(c, cDigits);
  for (int i = static_cast<int>(cd) - 1; i >= 0; i--) {
    NN_DIGIT ci = c[i];
    unsigned bits = NN_DIGIT_BITS;
    // Leading zero pairs of the top digit are skipped; this ends because that digit is nonzero.
    // For 0x5 it shifts 28 bits, leaving 4: windows 01, 01 give b, then b^4·b = b^5.
    if (i == static_cast<int>(cd) - 1) {
      while (!(ci >> 30)) {
        ci <<= 2;
        bits -= 2;
      }
    }
    for (unsigned j = 0; j < bits; j += 2, ci <<= 2) {
      NN_ModMult(t, t, t, d, dDigits);
      NN_ModMult(t, t, t, d, dDigits);
      // The top two bits pick the window 0..3; a nonzero window multiplies by pw[s-1] = b^s.
      unsigned s = ci >> 30;
      if (s) NN_ModMult(t, t, pw[s - 1], d, dDigits);
    }
  }
  NN_Assign(a, t, dDigits);
  wipe(pw, sizeof pw);
  wipe(t, sizeof t);
}

// Extended Euclid with a sign flag that flips every step.
void NN_ModInv(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits) {
  NN_DIGIT q[kMax], t1[kMax], t3[kMax], u1[kMax], u3[kMax], v1[kMax], v3[kMax], w[2 * kMax];
  NN_AssignZero(u1, digits);
  u1[0] = 1;
  NN_AssignZero(v1, digits);
  NN_Assign(u3, b, digits);
  NN_Assign(v3, c, digits);
  int sign = 1;
  // Each step makes q and t3 from u3 over v3, then sets t1 = u1 + q·v1. For b=3 and c=7 it ends
  // with u1=2 and a negative sign, giving 7-2 = 5, and 3·5 = 15 ≡ 1 mod 7.
  while (!NN_Zero(v3, digits)) {
    NN_Div(q, t3, u3, digits, v3, digits);
    NN_Mult(w, q, v1, digits);
    NN_Add(t1, u1, w, digits);
    NN_Assign(u1, v1, digits);
    NN_Assign(v1, t1, digits);
    NN_Assign(u3, v3, digits);
    NN_Assign(v3, t3, digits);
    sign = -sign;
  }
  if (sign < 0)
    NN_Sub(a, c, u1, digits);
  else
    NN_Assign(a, u1, digits);
  wipe(q, sizeof q);
  wipe(t1, sizeof t1);
  wipe(t3, sizeof t3);
  wipe(u1, sizeof u1);
  wipe(u3, sizeof u3);
  wipe(v1, sizeof v1);
  wipe(v3, sizeof v3);
  wipe(w, sizeof w);
}

void NN_Gcd(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits) {
  NN_DIGIT t[kMax], u[kMax], v[kMax];
  NN_Assign(u, b, digits);
  NN_Assign(v, c, digits);
  // Euclid by remainders: gcd(12,18) goes 12,18 → 18,12 → 12,6 → 6,0 and returns 6.
  while (!NN_Zero(v, digits)) {
    NN_Mod(t, u, digits, v, digits);
    NN_Assign(u, v, digits);
    NN_Assign(v, t, digits);
  }
  NN_Assign(a, u, digits);
  wipe(t, sizeof t);
  wipe(u, sizeof u);
  wipe(v, sizeof v);
}

}  // extern "C"
