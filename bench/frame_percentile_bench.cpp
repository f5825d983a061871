// Per-frame cost over whole played rounds: every round of the shipped build list is played headless
// by the autopilot from the go button to its end, each frame timed on its own, and the table gives
// the median, 99th percentile and maximum of the first 300 frames and of the frames after them. An
// average over repeated starts would hide a slow start of play; this does not.
//
//   frame_percentile_bench [plays per round (default 3)] [round, e.g. 3-8 (default all)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_rig.hpp"

namespace {

constexpr int kEarly = 300;
constexpr int kMaxFrames = 20000;

// The thread's own CPU time: on a shared machine wall time mostly measures the other programs.
double cpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

struct Stats {
  double median = 0, p99 = 0, max = 0;
  size_t n = 0;
};

Stats statsOf(std::vector<double> v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))]; };
  s.median = at(0.5);
  s.p99 = at(0.99);
  s.max = v.back();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::vector<std::string> list = readBuildList(STARLANE_TEST_ASSETS);
  std::printf("%-5s %6s | %9s %9s %9s %6s | %9s %9s %9s %6s\n", "round", "frames", "med<=300", "p99<=300",
              "max<=300", "p99/md", "med>300", "p99>300", "max>300", "p99/md");
  for (const int index : benchrig::distinctRounds(list)) {
    const std::string name =
        std::to_string(progress::levelOf(index - 1)) + "-" + std::to_string(progress::roundOf(index - 1));
    if (!only.empty() && only != name) continue;
    std::vector<double> early, late;
    int frames = 0;
    for (int p = 0; p < plays; ++p) {
      benchrig::RoundRig rig({}, index);
      for (int f = 1; f <= kMaxFrames && !rig.ended(); ++f) {
        const double t0 = cpuMicros();
        rig.frame();
        const double us = cpuMicros() - t0;
        (f <= kEarly ? early : late).push_back(us);
        frames = f;
      }
    }
    const Stats e = statsOf(early);
    const Stats l = statsOf(late);
    std::printf("%-5s %6d | %9.1f %9.1f %9.1f %6.2f | %9.1f %9.1f %9.1f %6.2f\n", name.c_str(), frames, e.median,
                e.p99, e.max, e.median > 0 ? e.p99 / e.median : 0.0, l.median, l.p99, l.max,
                l.median > 0 ? l.p99 / l.median : 0.0);
  }
  std::printf("(thread CPU microseconds per frame; %d plays per round; frames = length of the last play)\n", plays);
  return 0;
}
