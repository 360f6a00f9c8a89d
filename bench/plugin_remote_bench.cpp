// The instance's idle step with the registry at its fullest: 64 live slots
// (this instance and 63 others publishing their rows) and a command waiting
// in this instance's slot every time, against the 20 ms idle period it runs
// in. Also the step with nothing new, for scale. Figures are CPU time; the
// share of the period is printed after the table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iplug/PlugEntry.h"
#include "plugin/LevelsInLine.h"
#include "plugin/SegmentName.h"
#include "vuvir/shm/commands.h"
#include "vuvir/shm/owner_side.h"

namespace {

constexpr double kIdlePeriodNs = 20e6;

// The instance and 63 other clients on a segment of the benchmark's own.
struct FullRegistry {
  FullRegistry() {
    name = "lil_bench_remote_" + std::to_string(::getpid());
    ::setenv(levelsinline::kSegmentEnv, name.c_str(), 1);
    plug = static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
    const long long now = static_cast<long long>(std::time(nullptr));
    for (int i = 0; i < vuvir::shm::kSlotCount - 1; ++i) {
      others.push_back(std::make_unique<vuvir::shm::Client>(name.c_str()));
      others.back()->open(now);
      vuvir::shm::TrackInfo row;
      std::snprintf(row.name, sizeof row.name, "Track %d", i + 2);
      row.hasResult = 1;
      vuvir::shm::publishInfo(*others.back(), row);
    }
    plug->OnIdle();
  }
  ~FullRegistry() {
    others.clear();
    delete plug;
    boost::interprocess::shared_memory_object::remove(name.c_str());
  }
  std::string name;
  LevelsInLine* plug = nullptr;
  std::vector<std::unique_ptr<vuvir::shm::Client>> others;
};

void BM_IdleStepWithACommand(benchmark::State& st) {
  FullRegistry r;
  const vuvir::shm::Client& own = r.plug->registryClient();
  const int slot = own.slot.load();
  const uint64_t owner = own.token;
  unsigned mode = 0;
  for (auto _ : st) {
    mode = (mode + 1) % 3;
    vuvir::shm::postCommand(own.seg, slot, owner, vuvir::shm::Cmd::SetMode, mode);
    r.plug->OnIdle();
  }
  if (r.plug->snapshot().mode != static_cast<int>(mode)) st.SkipWithError("the command was not carried out");
}

void BM_IdleStepQuiet(benchmark::State& st) {
  FullRegistry r;
  for (auto _ : st) r.plug->OnIdle();
}

BENCHMARK(BM_IdleStepWithACommand);
BENCHMARK(BM_IdleStepQuiet);

class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const double t = run.GetAdjustedCPUTime();
      auto it = ns_.find(run.benchmark_name());
      if (it == ns_.end() || t < it->second) ns_[run.benchmark_name()] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ns] : ns_)
      std::printf("%-28s %.2f us = %.4f%% of the 20 ms idle period%s\n", name.c_str(), ns / 1000.0,
                  100.0 * ns / kIdlePeriodNs, name == "BM_IdleStepWithACommand" ? " (target <= 0.05%)" : "");
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
