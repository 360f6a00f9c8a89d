// Listing 64 live slots, as an editor does 60 times a second, against a
// baseline in the same run: one plain memcpy of the 64 published records.
// Prints the ratios after the table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <boost/interprocess/shared_memory_object.hpp>

#include "ratio_report.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/listing.h"

using namespace vuvir::shm;

namespace {

struct Fleet {
  std::string name = "lil_bench_" + std::to_string(::getpid());
  std::vector<std::unique_ptr<Client>> clients;
  long long now = static_cast<long long>(std::time(nullptr));
  Registry* seg = nullptr;

  bool start() {
    boost::interprocess::shared_memory_object::remove(name.c_str());
    for (int k = 0; k < kSlotCount; ++k) {
      clients.push_back(std::make_unique<Client>(name.c_str()));
      Client& c = *clients.back();
      if (!c.open(now)) return false;
      TrackInfo t;
      std::snprintf(t.name, sizeof t.name, "Track %d", k + 1);
      t.mode = k % 3;
      t.hasResult = 1;
      t.heard = 1 + k % 2;
      t.gainDb = static_cast<float>(k) * 0.25f;
      c.seg->slots[c.slot].info.write(t);
      // The claim beat at `now`; the benchmarks list at that same `now`, so
      // every slot stays live however long the run takes (a beat far ahead
      // would count as stale).
    }
    seg = clients.front()->seg;
    return true;
  }
  ~Fleet() {
    for (auto& c : clients) c->close();
    boost::interprocess::shared_memory_object::remove(name.c_str());
  }
};

Fleet* fleet = nullptr;

void BM_Baseline_Memcpy64Records(benchmark::State& state) {
  TrackInfo out[kSlotCount];
  for (auto _ : state) {
    for (int k = 0; k < kSlotCount; ++k) {
      std::memcpy(&out[k], fleet->seg->slots[k].info.value, sizeof(TrackInfo));
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Baseline_Memcpy64Records)->ComputeStatistics("min", lilbench::fastest);

void BM_ListLive64(benchmark::State& state) {
  LiveSlot out[kSlotCount];
  for (auto _ : state) {
    int n = listLive(*fleet->seg, fleet->now, out);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ListLive64)->ComputeStatistics("min", lilbench::fastest);

// What an editor's frame does with them: list, then limit every value shown.
void BM_ListLive64AndShow(benchmark::State& state) {
  LiveSlot out[kSlotCount];
  ShownRow rows[kSlotCount];
  for (auto _ : state) {
    int n = listLive(*fleet->seg, fleet->now, out);
    for (int i = 0; i < n; ++i) rows[i] = shownRow(out[i].info);
    benchmark::DoNotOptimize(rows);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ListLive64AndShow)->ComputeStatistics("min", lilbench::fastest);

}  // namespace

int main(int argc, char** argv) {
  Fleet f;
  if (!f.start()) {
    std::fprintf(stderr, "could not set up 64 live slots on a test segment\n");
    return 1;
  }
  fleet = &f;
  return lilbench::runWithRatios(
      argc, argv,
      {
          {"listLive, 64 slots vs memcpy", "BM_ListLive64", "BM_Baseline_Memcpy64Records", 0},
          {"listLive and shownRow vs memcpy", "BM_ListLive64AndShow", "BM_Baseline_Memcpy64Records", 0},
      });
}
