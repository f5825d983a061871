// Runs the built program in a child process and collects its exit code and output.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace apptest {

struct Run {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

using TempDir = testsupport::TempDir;

// The program with `args`, assets from the build, output captured in `scratch`; `env` holds extra
// NAME=value settings for its environment.
inline Run runProgram(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                      const std::vector<std::string>& env = {}) {
  std::string cmd = "env STARLANE_ASSETS=" + shellQuote(STARLANE_TEST_ASSETS);
  for (const auto& e : env) cmd += " " + shellQuote(e);
  cmd += " " + shellQuote(STARLANE_BINARY);
  for (const auto& a : args) cmd += " " + shellQuote(a);
  const auto out = scratch / "stdout.txt";
  const auto err = scratch / "stderr.txt";
  cmd += " >" + shellQuote(out.string()) + " 2>" + shellQuote(err.string()) + " </dev/null";
  const int status = std::system(cmd.c_str());
  Run r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

}  // namespace apptest
