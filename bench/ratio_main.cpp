// main() of every benchmark program: runs the benchmarks as usual, then
// prints the ratio of each declared pair and whether it meets its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ratio.h"

namespace posvane_bench {
namespace {

struct Pair {
  std::string what, ours, peer;
  double goal;  // ratio goal, or the ceiling in ns when peer is empty
};

std::vector<Pair>& pairs() {
  static std::vector<Pair> p;
  return p;
}

// Seconds per iteration of every repetition, and the median aggregate when
// the library computed one.
struct Times {
  std::vector<double> runs;
  double median = -1;
  double value() const {
    if (median >= 0) return median;
    if (runs.empty()) return -1;
    std::vector<double> v = runs;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations <= 0) continue;
      // CPU time, as the machine may be shared; wall time where the
      // benchmark reports its own (manual) time or asks for real time.
      const std::string name = r.run_name.str();
      const bool wall = name.find("manual_time") != std::string::npos || name.find("real_time") != std::string::npos;
      const double perIter =
          (wall ? r.real_accumulated_time : r.cpu_accumulated_time) / static_cast<double>(r.iterations);
      Times& t = times_[name];
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") t.median = perIter;
      } else {
        t.runs.push_back(perIter);
      }
    }
  }

  void Finalize() override {
    std::FILE* out = stdout;
    bool header = false;
    for (const Pair& p : pairs()) {
      const double ours = find(p.ours);
      const double peer = p.peer.empty() ? 0 : find(p.peer);
      if (ours < 0 || peer < 0) continue;  // filtered out or failed
      if (!header) {
        std::fprintf(out, "\n%-58s %10s %8s  %s\n", "pair (ours / peer)", "ratio", "goal", "");
        header = true;
      }
      if (p.peer.empty()) {
        const double ns = ours * 1e9;
        std::fprintf(out, "%-58s %8.0fns %6.0fns  %s\n", p.what.c_str(), ns, p.goal,
                     ns <= p.goal ? "met" : "NOT MET");
        continue;
      }
      const double ratio = peer / ours;
      if (p.goal > 0)
        std::fprintf(out, "%-58s %9.2fx %7.2fx  %s\n", p.what.c_str(), ratio, p.goal,
                     ratio >= p.goal ? "met" : "NOT MET");
      else
        std::fprintf(out, "%-58s %9.2fx %8s\n", p.what.c_str(), ratio, "-");
    }
    std::fflush(out);
    ConsoleReporter::Finalize();
  }

 private:
  double find(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? -1 : it->second.value();
  }
  std::map<std::string, Times> times_;
};

}  // namespace

int AddRatio(const char* what, const char* ours, const char* peer, double goal) {
  pairs().push_back({what, ours, peer, goal});
  return 0;
}

int AddCeiling(const char* what, const char* ours, double maxNs) {
  pairs().push_back({what, ours, "", maxNs});
  return 0;
}

}  // namespace posvane_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  posvane_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
