// Floor for the JSON part of a scene load: the scene file read and parsed by nlohmann-json, and
// nothing else (no templates, objects or references).
//
//   json_floor FILE [--repeat N]
// prints "json_floor: parse_us P" in thread CPU time, the median of N reads and parses (default 50).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {
double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: json_floor FILE [--repeat N]\n");
    return 2;
  }
  int repeat = 50;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  std::vector<double> us;
  size_t items = 0;
  for (int r = 0; r < repeat; ++r) {
    const double t0 = threadMicros();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "json_floor: cannot read %s\n", argv[1]);
      return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json doc = nlohmann::json::parse(text);
    items = doc.size();
    us.push_back(threadMicros() - t0);
  }
  std::sort(us.begin(), us.end());
  std::printf("json_floor: parse_us %.1f (top-level items %zu)\n", us[us.size() / 2], items);
  return 0;
}
