// The game's side of the headless and scene-load floors (bench/floors/compare.sh): a round loaded
// and played as the headless program plays it (the real scripts, Bullet, the autopilot, the null
// renderer), timed in this thread's CPU time.
//
//   headless_cost [--round L-R] [--frames N] [--loads K] [--trace FILE] [--dump-frames]
// prints "headless_cost: frames N load_us L frame_us_mean F p99_over_median P": L is the scene load (reading and
// building the scene file, then its first step, which builds the Bullet bodies), the median of K
// loads (default 9), F the mean of the N frames after the last (fewer if the round ends first), P
// the 99th percentile of those frames over their median. --trace writes what Bullet is asked to do in
// those frames, for bench/floors/bullet_floor to replay. Under valgrind --tool=callgrind
// --instr-atstart=no only the N frames are counted; --dump-frames has callgrind write each of them
// on its own (bench/frame_instructions.py reads them).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <valgrind/callgrind.h>

#include "bench_rig.hpp"

namespace {

double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

int buildIndexOf(const std::string& round) {
  int level = 0, number = 0;
  if (std::sscanf(round.c_str(), "%d-%d", &level, &number) != 2 || level < 1 || level > 3 || number < 1 ||
      number > 10) {
    std::fprintf(stderr, "headless_cost: --round wants L-R (1-1 to 3-10), not '%s'\n", round.c_str());
    std::exit(2);
  }
  return (level - 1) * 10 + number;
}

}  // namespace

int main(int argc, char** argv) {
  std::string round = "3-8";
  long frames = 600;
  int loads = 9;
  const char* tracePath = nullptr;
  bool dumpFrames = false;
  for (int i = 1; i < argc; ++i) {
    const char* opt = argv[i];
    if (std::strcmp(opt, "--dump-frames") == 0) {
      dumpFrames = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "headless_cost: %s wants a value\n", opt);
      return 2;
    }
    const char* value = argv[++i];
    if (std::strcmp(opt, "--round") == 0) round = value;
    else if (std::strcmp(opt, "--frames") == 0) frames = std::atol(value);
    else if (std::strcmp(opt, "--trace") == 0) tracePath = value;
    else if (std::strcmp(opt, "--loads") == 0) loads = std::max(1, std::atoi(value));
    else {
      std::fprintf(stderr, "headless_cost: unknown option %s\n", opt);
      return 2;
    }
  }
  const int index = buildIndexOf(round);
  // The first launch warms the engine as a menu visit would; the loads after it are timed.
  benchrig::RoundRig rig({}, index);
  std::FILE* trace = nullptr;
  std::vector<double> loadUs;
  for (int l = 0; l < loads; ++l) {
    progress::resetForTests();
    menu::launchRound(*rig.engine, progress::levelOf(index - 1), progress::roundOf(index - 1), index);
    rig.engine->clearPendingScene();
    const double t0 = threadMicros();
    rig.engine->loadSceneNow(index);
    const double t1 = threadMicros();
    if (tracePath && l == loads - 1) {
      trace = std::fopen(tracePath, "w");
      if (!trace) {
        std::fprintf(stderr, "headless_cost: cannot write %s\n", tracePath);
        return 1;
      }
      rig.physics.setTrace(trace);
    }
    const double t2 = threadMicros();
    rig.frame();
    loadUs.push_back((t1 - t0) + (threadMicros() - t2));
  }
  std::sort(loadUs.begin(), loadUs.end());
  long n = 0;
  double total = 0;
  std::vector<double> each;
  each.reserve(size_t(std::max(0L, frames)));
  // Under callgrind --instr-atstart=no only these frames are counted.
  CALLGRIND_START_INSTRUMENTATION;
  for (; n < frames && !rig.ended(); ++n) {
    const double f0 = threadMicros();
    rig.frame();
    if (dumpFrames) CALLGRIND_DUMP_STATS_AT("frame");
    each.push_back(threadMicros() - f0);
    total += each.back();
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  std::sort(each.begin(), each.end());
  const auto at = [&](double q) {
    return each.empty() ? 0.0 : each[std::min(each.size() - 1, size_t(q * double(each.size() - 1) + 0.5))];
  };
  if (trace) {
    rig.physics.setTrace(nullptr);
    std::fclose(trace);
  }
  std::printf("headless_cost: frames %ld load_us %.1f frame_us_mean %.2f p99_over_median %.2f\n", n,
              loadUs[loadUs.size() / 2], n ? total / double(n) : 0.0, at(0.5) > 0 ? at(0.99) / at(0.5) : 0.0);
  return 0;
}
