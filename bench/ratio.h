// Pairs of benchmarks whose speed ratio the benchmark program prints at the
// end of its run, beside the goal set for it. The ratio is the peer's CPU
// time per iteration over ours (above 1: ours is faster; wall time for
// benchmarks timed manually), from the medians when the run has repetitions.
#ifndef POSVANE_BENCH_RATIO_H
#define POSVANE_BENCH_RATIO_H

namespace posvane_bench {

// `ours` and `peer` are benchmark names as printed (with their arguments,
// e.g. "BM_Hex/64"). A goal of 0 prints the ratio alone.
int AddRatio(const char* what, const char* ours, const char* peer, double goal);
// A ceiling on ours alone: time per iteration in nanoseconds.
int AddCeiling(const char* what, const char* ours, double maxNs);

}  // namespace posvane_bench

#define POSVANE_BENCH_CAT2(a, b) a##b
#define POSVANE_BENCH_CAT(a, b) POSVANE_BENCH_CAT2(a, b)
#define POSVANE_BENCH_RATIO(what, ours, peer, goal) \
  static const int POSVANE_BENCH_CAT(posvane_ratio_, __LINE__) = posvane_bench::AddRatio(what, ours, peer, goal)
#define POSVANE_BENCH_CEILING(what, ours, maxNs) \
  static const int POSVANE_BENCH_CAT(posvane_ceiling_, __LINE__) = posvane_bench::AddCeiling(what, ours, maxNs)

#endif
