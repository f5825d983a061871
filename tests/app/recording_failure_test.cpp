// A recording that cannot be written fails the run with a message, a recording is never written
// over the input it plays, and bytes from a recording cannot drive the terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "program_runner.hpp"

namespace fs = std::filesystem;

namespace {

using apptest::runProgram;
using apptest::shellQuote;
using apptest::slurp;
using apptest::TempDir;

const std::vector<std::string> kRound = {"--headless", "--round", "1-1", "--autoplay"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RecordingFailure, AFullDeviceOrAFileSizeLimitFailsTheRunWithAMessage) {
  TempDir tmp;
  // Full from the first byte: found before any play.
  const auto full = runProgram(with(kRound, {"--data-dir", (tmp / "a").string(), "--record", "/dev/full"}), tmp.path);
  EXPECT_EQ(full.code, 1) << full.err;
  EXPECT_NE(full.err.find("/dev/full: cannot be written: No space left on device"), std::string::npos) << full.err;

  // Room for the start only: the disk fills during play. Past the limit a write fails with
  // EFBIG (the signal it would raise is ignored, as a shell's trap leaves it for the program).
  const auto rec = tmp / "rec.txt";
  const std::string cmd = "trap '' XFSZ; ulimit -f 16; exec env STARLANE_ASSETS=" + shellQuote(STARLANE_TEST_ASSETS) +
                          " " + shellQuote(STARLANE_BINARY) + " --headless --round 1-1 --autoplay --data-dir " +
                          shellQuote((tmp / "b").string()) + " --record " + shellQuote(rec.string()) +
                          " >/dev/null 2>" + shellQuote((tmp / "err.txt").string());
  const int status = std::system(("sh -c " + shellQuote(cmd)).c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::string err = slurp(tmp / "err.txt");
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find(rec.string() + ": cannot be written: File too large; the recording is incomplete"),
            std::string::npos)
      << err;
  EXPECT_GT(fs::file_size(rec), 0u);
}

TEST(RecordingFailure, TheInputFileIsNeverRecordedOverUnderAnotherName) {
  TempDir tmp;
  const auto input = tmp / "in.txt";
  ASSERT_EQ(runProgram(with(kRound, {"--data-dir", (tmp / "d").string(), "--record", input.string()}), tmp.path).code,
            0);
  const std::string before = slurp(input);
  fs::create_hard_link(input, tmp / "hard.txt");
  fs::create_symlink(input, tmp / "soft.txt");
  for (const std::string& other : {(tmp.path / "." / "in.txt").string(), (tmp.path / "sub" / ".." / "in.txt").string(),
                                   (tmp / "hard.txt").string(), (tmp / "soft.txt").string()}) {
    SCOPED_TRACE(other);
    fs::create_directories(tmp / "sub");
    const auto r = runProgram({"--headless", "--round", "1-1", "--input", input.string(), "--record", other,
                               "--data-dir", (tmp / "d").string()},
                              tmp.path);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("is also the --input file"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(input), before);
  }
  // A copy is another file: recording over it is allowed.
  fs::copy_file(input, tmp / "copy.txt");
  const auto r = runProgram({"--headless", "--round", "1-1", "--input", input.string(), "--record",
                             (tmp / "copy.txt").string(), "--data-dir", (tmp / "d").string()},
                            tmp.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(tmp / "copy.txt"), before);
}

TEST(RecordingFailure, ControlBytesFromARecordingReachTheTerminalEscaped) {
  TempDir tmp;
  struct Case {
    std::string body;  // after the header line
    std::string shown;
  };
  const Case cases[] = {
      // A bad field carrying a terminal escape sequence.
      {"1 0.0166 0 0 0 0 \x1b[2J S 540 960 P 0 B 0\n", "'\\x1b[2J' is not 0 or 1"},
      // A start line from elsewhere, echoed in the warning.
      {"# start round 9-9\x07\x1b]0;owned\x07\n1 0.0166 0 0 0 0 0 S 540 960 P 0 B 0\n",
       "round 9-9\\x07\\x1b]0;owned\\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    {
      std::ofstream f(tmp / "in.txt", std::ios::binary | std::ios::trunc);
      f << "starlane-input 1\n" << c.body;
    }
    const auto r = runProgram({"--headless", "--round", "1-1", "--frames", "3", "--input", (tmp / "in.txt").string(),
                               "--data-dir", (tmp / "d").string()},
                              tmp.path);
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a raw escape byte reached the terminal";
    EXPECT_EQ(r.err.find('\x07'), std::string::npos);
  }
}

}  // namespace
