// BCD/hex conversions of the MID layer beside OpenSSL's own hex codec, on
// the same buffers, so one run gives the ratio.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>

#include <cstring>
#include <random>
#include <vector>

#include "MIDpub.h"
#include "hexbcd.h"
#include "ratio.h"

namespace {

// Returns n pseudo-random bytes for the conversions to read.
std::vector<unsigned char> random_bytes(size_t n) {
  // The fixed seed gives every benchmark and every run the same bytes, so the two sides of each
  // ratio convert identical input.
  std::mt19937 rng(1);
  std::vector<unsigned char> v(n);
  // Each 32-bit output of the generator is cut down to its low byte.
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

// The NUL-terminated upper-case hex text of bytes.
std::vector<char> hex_text(const std::vector<unsigned char>& bytes) {
  // Two hex characters for each byte plus one for the terminator: 8 bytes take 17 characters.
  std::vector<char> text(2 * bytes.size() + 1);
  MIDPubBcd2Asc0(bytes.data(), static_cast<int>(bytes.size()), text.data());
  return text;
}

void BM_MidBcd2Asc(benchmark::State& state) {
  // state.range(0) is the size given by Arg below: 8, 64 or 512 bytes.
  const auto in = random_bytes(static_cast<size_t>(state.range(0)));
  std::vector<char> out(2 * in.size() + 1);
  for (auto _ : state) {
    MIDPubBcd2Asc0(in.data(), static_cast<int>(in.size()), out.data());
    // The output is never read, so this keeps the compiler from dropping the conversion.
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput is counted in binary bytes for both directions, so the rows of one size compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OpenSslBuf2HexStr(benchmark::State& state) {
  const auto in = random_bytes(static_cast<size_t>(state.range(0)));
  std::vector<char> out(2 * in.size() + 1);
  size_t len = 0;
  for (auto _ : state) {
    // A separator of '\0' asks for no separator between pairs, which gives the same 2n-character
    // text as the MID encoder and fits the 2n+1 buffer.
    OPENSSL_buf2hexstr_ex(out.data(), out.size(), &len, in.data(), in.size(), '\0');
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_MidAsc2Bcd(benchmark::State& state) {
  const auto bytes = random_bytes(static_cast<size_t>(state.range(0)));
  // The hex input comes from the MID encoder, so both decoders read exactly the same text.
  const std::vector<char> text = hex_text(bytes);
  std::vector<unsigned char> out(bytes.size());
  for (auto _ : state) {
    // The length is the count of hex characters, not bytes: 64 bytes are passed as 128.
    MIDPubAsc2Bcd(text.data(), static_cast<int>(2 * bytes.size()), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OpenSslHexStr2Buf(benchmark::State& state) {
  const auto bytes = random_bytes(static_cast<size_t>(state.range(0)));
  const std::vector<char> text = hex_text(bytes);
  std::vector<unsigned char> out(bytes.size());
  size_t len = 0;
  for (auto _ : state) {
    // With no separator, OpenSSL reads the text up to its terminating NUL and writes at most
    // out.size() bytes.
    OPENSSL_hexstr2buf_ex(out.data(), out.size(), &len, text.data(), '\0');
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Validating decoders: both stop at a character that is not hex. The text is
// copied into the work buffer first on both sides, as ours decodes in place.
void BM_ValidatingHexToBcd(benchmark::State& state) {
  const auto bytes = random_bytes(static_cast<size_t>(state.range(0)));
  const std::vector<char> text = hex_text(bytes);
  std::vector<char> work(text.size());
  for (auto _ : state) {
    // The copy is inside the timed loop because decoding in place overwrites work, and each
    // iteration needs the original text again.
    std::memcpy(work.data(), text.data(), text.size());
    benchmark::DoNotOptimize(utlHexString2byte(work.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OpenSslValidatingHexStr2Buf(benchmark::State& state) {
  const auto bytes = random_bytes(static_cast<size_t>(state.range(0)));
  const std::vector<char> text = hex_text(bytes);
  std::vector<char> work(text.size());
  std::vector<unsigned char> out(bytes.size());
  size_t len = 0;
  for (auto _ : state) {
    // OpenSSL does not write to work, but it pays for the same copy so the ratio compares only the
    // decoders.
    std::memcpy(work.data(), text.data(), text.size());
    benchmark::DoNotOptimize(OPENSSL_hexstr2buf_ex(out.data(), out.size(), &len, work.data(), '\0'));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// 8: a PIN block or key check value; 64 and 512: record and message dumps.
BENCHMARK(BM_MidBcd2Asc)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_OpenSslBuf2HexStr)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_MidAsc2Bcd)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_OpenSslHexStr2Buf)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_ValidatingHexToBcd)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_OpenSslValidatingHexStr2Buf)->Arg(8)->Arg(64)->Arg(512);

// The benchmark names must match those Google Benchmark builds from each function and its Arg, as
// in "BM_ValidatingHexToBcd/8".
POSVANE_BENCH_RATIO("hex -> BCD, validating, 8 bytes / OpenSSL", "BM_ValidatingHexToBcd/8", "BM_OpenSslValidatingHexStr2Buf/8", 2.0);
POSVANE_BENCH_RATIO("hex -> BCD, validating, 64 bytes / OpenSSL", "BM_ValidatingHexToBcd/64", "BM_OpenSslValidatingHexStr2Buf/64", 2.0);
POSVANE_BENCH_RATIO("hex -> BCD, validating, 512 bytes / OpenSSL", "BM_ValidatingHexToBcd/512", "BM_OpenSslValidatingHexStr2Buf/512", 2.0);
// Only the 64-byte sizes are compared for the non-validating pair. Like the other ratios given 0
// as their last argument, it has no goal.
POSVANE_BENCH_RATIO("hex -> BCD, MID (no validation), 64 bytes / OpenSSL", "BM_MidAsc2Bcd/64", "BM_OpenSslHexStr2Buf/64", 0);
POSVANE_BENCH_RATIO("BCD -> hex, 64 bytes / OpenSSL", "BM_MidBcd2Asc/64", "BM_OpenSslBuf2HexStr/64", 0);

}  // namespace

