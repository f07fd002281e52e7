/* Natural-number arithmetic on arrays of 32-bit digits, least significant
 * digit first. Byte strings at the edges are big-endian. Operands are kept
 * within NN_MAX_DIGITS digits by the callers; products take twice that. */
#ifndef POSVANE_NN_H
#define POSVANE_NN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t NN_DIGIT;

#define NN_DIGIT_BITS 32
#define NN_MAX_DIGIT 0xFFFFFFFFu
/* A 2048-bit modulus and one digit to spare. */
#define NN_MAX_DIGITS 65
#define MAX_NN_DIGITS NN_MAX_DIGITS

void NN_Decode(NN_DIGIT* a, unsigned int digits, const unsigned char* b, unsigned int len);
void NN_Encode(unsigned char* a, unsigned int len, const NN_DIGIT* b, unsigned int digits);

void NN_Assign(NN_DIGIT* a, const NN_DIGIT* b, unsigned int digits);
void NN_AssignZero(NN_DIGIT* a, unsigned int digits);
void NN_Assign2Exp(NN_DIGIT* a, unsigned int b, unsigned int digits);

NN_DIGIT NN_Add(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits);
NN_DIGIT NN_Sub(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits);
/* a (2 x digits) = b x c */
void NN_Mult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits);
/* Shifts of 0..31 bits; 32 or more leave a untouched and return 0. */
NN_DIGIT NN_LShift(NN_DIGIT* a, const NN_DIGIT* b, unsigned int c, unsigned int digits);
NN_DIGIT NN_RShift(NN_DIGIT* a, const NN_DIGIT* b, unsigned int c, unsigned int digits);

/* c = a x d + b; a has cDigits, b has dDigits. Nothing written when d is 0. */
void NN_Div(NN_DIGIT* a, NN_DIGIT* b, const NN_DIGIT* c, unsigned int cDigits, const NN_DIGIT* d,
            unsigned int dDigits);
void NN_Mod(NN_DIGIT* a, const NN_DIGIT* b, unsigned int bDigits, const NN_DIGIT* c, unsigned int cDigits);
void NN_ModMult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d, unsigned int digits);
/* a = b^c mod d */
void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int cDigits, const NN_DIGIT* d,
               unsigned int dDigits);
/* a = b^-1 mod c, for b prime to c */
void NN_ModInv(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits);
void NN_Gcd(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, unsigned int digits);

int NN_Cmp(const NN_DIGIT* a, const NN_DIGIT* b, unsigned int digits);
int NN_Zero(const NN_DIGIT* a, unsigned int digits);
unsigned int NN_Bits(const NN_DIGIT* a, unsigned int digits);
unsigned int NN_Digits(const NN_DIGIT* a, unsigned int digits);
unsigned int NN_DigitBits(NN_DIGIT a);

/* Digit helpers. */
void dmult(NN_DIGIT a, NN_DIGIT b, NN_DIGIT* high, NN_DIGIT* low);
/* a = b - c x d; returns the borrow digit. */
NN_DIGIT subdigitmult(NN_DIGIT* a, const NN_DIGIT* b, NN_DIGIT c, const NN_DIGIT* d, unsigned int digits);
/* a[1]:a[0] = b x c */
void NN_DigitMult(NN_DIGIT a[2], NN_DIGIT b, NN_DIGIT c);
/* *a = (b[1]:b[0]) / c, clamped to one digit. */
void NN_DigitDiv(NN_DIGIT* a, const NN_DIGIT b[2], NN_DIGIT c);

#ifdef __cplusplus
}
#endif

#endif
