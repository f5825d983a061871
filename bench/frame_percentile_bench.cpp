// Per-frame cost over whole played rounds: every round of the shipped build list is played headless
// by the autopilot from the go button to its end, each frame timed on its own (thread CPU time: on
// a shared machine wall time mostly measures the other programs), and the counters give the median,
// 99th percentile and maximum of the first 300 frames and of the frames after them, in
// microseconds. An average over repeated starts would hide a slow start of play; this does not.
//
//   frame_percentile_bench [--benchmark_filter=3-8] [--benchmark_counters_tabular=true]
//   STARLANE_BENCH_PLAYS=N plays each round N times (default 3).
//
// CPU time still carries the machine's noise (caches and cores shared with other programs): the same
// percentiles in instructions, frame by frame under callgrind, with those of Bullet stepping the
// same play alone beside them, come from bench/frame_instructions.py.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_rig.hpp"

namespace {

constexpr int kEarly = 300;
constexpr int kMaxFrames = 20000;

double cpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

struct Stats {
  double median = 0, p99 = 0, max = 0;
};

Stats statsOf(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size() - 1) + 0.5))];
  };
  s.median = at(0.5);
  s.p99 = at(0.99);
  s.max = v.back();
  return s;
}

int plays() {
  const char* n = std::getenv("STARLANE_BENCH_PLAYS");
  return n ? std::max(1, std::atoi(n)) : 3;
}

void BM_FramePercentiles(benchmark::State& state, int index) {
  std::vector<double> early, late;
  double frames = 0;
  // The benchmark's own time is that of the whole plays; the counters are what matter.
  for (auto _ : state) {
    for (int p = 0; p < plays(); ++p) {
      benchrig::RoundRig rig({}, index);
      int f = 1;
      for (; f <= kMaxFrames && !rig.ended(); ++f) {
        const double t0 = cpuMicros();
        rig.frame();
        (f <= kEarly ? early : late).push_back(cpuMicros() - t0);
      }
      frames += f - 1;
    }
  }
  const Stats e = statsOf(early);
  const Stats l = statsOf(late);
  state.counters["med<=300"] = e.median;
  state.counters["p99<=300"] = e.p99;
  state.counters["max<=300"] = e.max;
  state.counters["p99/med<=300"] = e.median > 0 ? e.p99 / e.median : 0;
  state.counters["med>300"] = l.median;
  state.counters["p99>300"] = l.p99;
  state.counters["max>300"] = l.max;
  state.counters["p99/med>300"] = l.median > 0 ? l.p99 / l.median : 0;
  state.counters["frames/play"] = frames / double(plays());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::vector<std::string> list = readBuildList(STARLANE_TEST_ASSETS);
  for (const int index : benchrig::distinctRounds(list)) {
    const std::string name = "BM_FramePercentiles/" + std::to_string(progress::levelOf(index - 1)) + "-" +
                             std::to_string(progress::roundOf(index - 1));
    benchmark::RegisterBenchmark(name.c_str(), BM_FramePercentiles, index)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
