// What the capture-engine and registry benchmarks share: each subject's time
// as a ratio to a baseline measured in the same run, printed after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lilbench {

struct Ratio {
  const char* what;
  const char* subject;  // benchmark function names
  const char* base;
  double target;  // highest acceptable ratio; 0 when the ratio is only shown
};

// The fastest repetition: other load on the machine only ever adds time.
inline double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Passes every run to the console and keeps each benchmark's fastest CPU time
// (its "min" aggregate, or its fastest single run), then prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool single = r.run_type == Run::RT_Iteration;
      const bool min = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
      if (r.error_occurred || !(single || min)) continue;
      const std::string name = r.run_name.function_name;
      const double t = r.GetAdjustedCPUTime();
      const auto it = cpu_.find(name);
      if (it == cpu_.end() || t < it->second) cpu_[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratio to baseline (same run):\n");
    for (const Ratio& r : ratios_) {
      if (!cpu_.count(r.subject) || !cpu_.count(r.base) || !(cpu_[r.base] > 0)) continue;
      const double x = cpu_[r.subject] / cpu_[r.base];
      if (r.target > 0) {
        std::printf("  %-36s %.2fx  (target <= %.1fx) %s\n", r.what, x, r.target,
                    x <= r.target ? "ok" : "OVER");
      } else {
        std::printf("  %-36s %.2fx\n", r.what, x);
      }
    }
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> cpu_;
};

// Runs the registered benchmarks and prints `ratios`. Without arguments:
// fifteen short interleaved repetitions of each, compared by their fastest,
// so a busy machine disturbs subject and baseline alike.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=15", mix = "--benchmark_enable_random_interleaving=true",
              agg = "--benchmark_report_aggregates_only=true", time = "--benchmark_min_time=0.1";
  if (argc == 1)
    for (std::string* a : {&reps, &mix, &agg, &time}) args.push_back(a->data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace lilbench
