// Park-Miller minimal-standard generator with a Bays-Durham shuffle.
#include <cstdint>
#include <cstring>

#include "tamrix.h"

namespace {

// kIQ is kIM / kIA and kIR is kIM % kIA. This lets step compute seed*kIA mod kIM by Schrage's
// method without overflowing a 32-bit int.
constexpr int kIA = 16807, kIM = 2147483647, kIQ = 127773, kIR = 2836, kNTab = 32;
constexpr int kNDiv = 1 + (kIM - 1) / kNTab;

int g_seed = 0;
int g_iy = 0;
int g_iv[kNTab];

void step(int* seed) {
  int k = *seed / kIQ;
  *seed = kIA * (*seed - k * kIQ) - kIR * k;
  if (*seed < 0) *seed += kIM;
}

}  // namespace

extern "C" {

int ran1(int* seed) {
  // A seed at or below zero, or the first call, refills the 32-entry table after 8 warm-up steps.
  // Each call then takes the entry chosen by the previous output and replaces it with a fresh
  // value. The result lies in 1..kIM-1.
  if (*seed <= 0 || !g_iy) {
    *seed = (*seed == INT32_MIN || -*seed < 1) ? 1 : -*seed;
    for (int j = kNTab + 7; j >= 0; j--) {
      step(seed);
      if (j < kNTab) g_iv[j] = *seed;
    }
    g_iy = g_iv[0];
  }
  step(seed);
  int j = g_iy / kNDiv;
  g_iy = g_iv[j];
  g_iv[j] = *seed;
  return g_iy;
}

int qd_srand(int seed) {
  // Stores the seed negated, or zero, so the next ran1 call rebuilds the table from it.
  g_seed = seed < 0 ? seed : -seed;
  return g_seed;
}

int rand_long(void) { return ran1(&g_seed); }

void rand_vector(unsigned char* buf, int len) {
  if (!buf || len <= 0) return;
  int words = len / 4;
  // Fills whole 4-byte words from the last word backwards, each from one value, low byte first. A
  // partial tail takes the low bytes of one more value.
  for (int w = words - 1; w >= 0; w--) {
    uint32_t v = static_cast<uint32_t>(rand_long());
    for (int b = 0; b < 4; b++) buf[4 * w + b] = static_cast<unsigned char>(v >> (8 * b));
  }
  int rest = len % 4;
  if (rest) {
    uint32_t v = static_cast<uint32_t>(rand_long());
    for (int b = 0; b < rest; b++) buf[4 * words + b] = static_cast<unsigned char>(v >> (8 * b));
  }
}

int qd_random(int len, unsigned char* buf) {
  unsigned char now[7];
  Ex_GetDataTime(now);
  // Seeds from the four time bytes starting at now+3, then fills buf.
  int seed = static_cast<int>(C4ToInt(now + 3));
  qd_srand(seed);
  rand_vector(buf, len);
  return 0;
}

}  // extern "C"
