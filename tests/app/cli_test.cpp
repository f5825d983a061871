// Command-line parsing: every option's good values land in the run options, and every bad value
// stops with exit code 2 and one line naming the option and the value.
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/cli.hpp"

namespace {

// Keeps both results of one call together: parseCommandLine fills the options through its last
// argument and returns the outcome separately.
struct Parsed {
  RunOptions options;
  CliOutcome outcome;
};

// Runs the parser as a shell start would, with a program name in front of the arguments. Unlike
// main's argv, this array has no null after its last entry, so the count passed along is its only
// bound.
Parsed parse(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"starlane"};
  argv.insert(argv.end(), args.begin(), args.end());
  Parsed p;
  p.outcome = parseCommandLine(static_cast<int>(argv.size()), argv.data(), p.options);
  return p;
}

// Several values sit on the edge of what is accepted: round 3-10, width 100 and height 8192 pass
// here, while 4-1, 1-11, 99x960 and 540x8193 are refused in the next test.
TEST(CommandLine, GoodValuesFillTheOptions) {
  const Parsed p = parse({"--headless", "--frames", "5", "--round", "3-10", "--autoplay", "--data-dir", "/tmp/d",
                          "--record", "r.txt", "--size", "100x8192", "--fullscreen", "--assets", "/a"});
  // An empty exit code means the program should go on and run; a set one, even zero, means stop.
  ASSERT_FALSE(p.outcome.exitCode) << p.outcome.err;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.frames, 5);
  EXPECT_EQ(p.options.roundLevel, 3);
  EXPECT_EQ(p.options.roundNumber, 10);
  EXPECT_TRUE(p.options.autoplay);
  EXPECT_FALSE(p.options.thumb);
  // Needs its own parse with --autoplay beside it, because --thumb alone is an error.
  EXPECT_TRUE(parse({"--autoplay", "--thumb"}).options.thumb);
  EXPECT_EQ(p.options.dataDir, "/tmp/d");
  EXPECT_EQ(p.options.recordFile, "r.txt");
  EXPECT_EQ(p.options.width, 100);
  EXPECT_EQ(p.options.height, 8192);
  EXPECT_TRUE(p.options.fullscreen);
  EXPECT_EQ(p.options.assetRoot, "/a");

  // A second command line is needed because --scene excludes --round, --input excludes --autoplay,
  // and --screenshot excludes --headless.
  const Parsed q = parse({"--scene", "0", "--input", "in.txt", "--screenshot", "s.png"});
  ASSERT_FALSE(q.outcome.exitCode) << q.outcome.err;
  EXPECT_EQ(q.options.scene, 0);
  EXPECT_EQ(q.options.inputFile, "in.txt");
  EXPECT_EQ(q.options.screenshotFile, "s.png");
  EXPECT_FALSE(q.options.roundLevel);
  EXPECT_EQ(q.options.width, 540);  // defaults stay without --size
  EXPECT_EQ(q.options.height, 960);
  EXPECT_FALSE(q.options.dpi);  // the display's own density, and a desktop window's safe area
  EXPECT_FALSE(q.options.safeArea);

  // The safe area is in dp, top and bottom first, then the two sides. At 420 dpi one dp is 420 /
  // 160 = 2.625 pixels, so 32.5 + 16 dp take about 127 of the 2400 pixels of height, well within
  // the limit.
  const Parsed phone = parse({"--size", "1080x2400", "--dpi", "420", "--safe-area", "32.5,16,0,8"});
  ASSERT_FALSE(phone.outcome.exitCode) << phone.outcome.err;
  EXPECT_EQ(phone.options.dpi, 420.0f);
  ASSERT_TRUE(phone.options.safeArea);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*phone.options.safeArea, (ui::Insets{32.5f, 16.0f, 0.0f, 8.0f}));
  EXPECT_EQ(parse({"--dpi", "160.5"}).options.dpi, 160.5f);
}

TEST(CommandLine, BadValuesExitTwoNamingOptionAndValue) {
  struct Case {
    std::vector<const char*> args;
    // Both fragments must appear in the message, in either order. A case with just one thing to
    // look for repeats it, since a missing entry would be a null pointer handed to find().
    const char* mentions[2];
  } cases[] = {
      {{"--frames", "0"}, {"--frames", "'0'"}},
      {{"--frames", "-3"}, {"--frames", "'-3'"}},
      {{"--frames", "12x"}, {"--frames", "'12x'"}},
      {{"--frames", "99999999999999999999"}, {"--frames", "99999999999999999999"}},
      {{"--scene", "-1"}, {"--scene", "'-1'"}},
      {{"--scene", "one"}, {"--scene", "'one'"}},
      {{"--round", "0-1"}, {"--round", "level 0"}},
      {{"--round", "4-1"}, {"--round", "level 4"}},
      {{"--round", "1-0"}, {"--round", "round 0"}},
      {{"--round", "1-11"}, {"--round", "round 11"}},
      {{"--round", "13"}, {"--round", "'13'"}},
      {{"--round", "1-"}, {"--round", "'1-'"}},
      {{"--size", "99x960"}, {"--size", "'99x960'"}},
      {{"--size", "540x8193"}, {"--size", "'540x8193'"}},
      {{"--size", "540*960"}, {"--size", "'540*960'"}},
      {{"--dpi", "0"}, {"--dpi", "'0'"}},
      {{"--dpi", "59"}, {"--dpi", "'59'"}},
      {{"--dpi", "1001"}, {"--dpi", "'1001'"}},
      {{"--dpi", "-420"}, {"--dpi", "'-420'"}},
      {{"--dpi", "420dpi"}, {"--dpi", "'420dpi'"}},
      {{"--dpi", "nan"}, {"--dpi", "'nan'"}},
      {{"--dpi", ""}, {"--dpi", "''"}},
      {{"--safe-area", "24,16,0"}, {"--safe-area", "'24,16,0'"}},
      {{"--safe-area", "24,16,0,0,0"}, {"--safe-area", "'24,16,0,0,0'"}},
      {{"--safe-area", "24,-16,0,0"}, {"--safe-area", "'24,-16,0,0'"}},
      {{"--safe-area", "24,,0,0"}, {"--safe-area", "'24,,0,0'"}},
      {{"--safe-area", "24 16 0 0"}, {"--safe-area", "'24 16 0 0'"}},
      {{"--safe-area", "401,0,0,0"}, {"--safe-area", "400 dp"}},
      // Bars that would take most of the window: 300 + 200 dp of a 960-pixel window at 160 dpi.
      {{"--safe-area", "300,200,0,0"}, {"--safe-area", "540x960"}},
      {{"--dpi", "480", "--size", "1080x1920", "--safe-area", "0,0,100,100"}, {"--safe-area", "1080x1920"}},
      {{"--data-dir", ""}, {"--data-dir", "empty"}},
      {{"--record", "same.txt", "--input", "same.txt"}, {"--record", "same.txt"}},
      {{"--scene", "1", "--round", "1-1"}, {"--scene", "--round"}},
      {{"--autoplay", "--input", "x.txt"}, {"--autoplay", "--input"}},
      {{"--thumb"}, {"--thumb", "--autoplay"}},
      {{"--headless", "--screenshot", "s.png"}, {"--headless", "--screenshot"}},
      {{"--bogus"}, {"--bogus", "--bogus"}},
      {{"--frames"}, {"--frames", "--frames"}},
      {{"stray"}, {"stray", "stray"}},
      {{"--frames", "1", "--frames", "2"}, {"--frames", "--frames"}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"starlane"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Fresh options for each case, so nothing set by an earlier one can affect the next.
    RunOptions o;
    const CliOutcome r = parseCommandLine(static_cast<int>(argv.size()), argv.data(), o);
    // Names the failing case by its first argument and, if there is one, its second.
    const std::string label = c.args.front() + std::string(" ") + (c.args.size() > 1 ? c.args[1] : "");
    // Must be an ASSERT: the next line dereferences the exit code. A failure here also skips the
    // remaining cases.
    ASSERT_TRUE(r.exitCode) << label;
    EXPECT_EQ(*r.exitCode, 2) << label;
    // Even a trailing line break fails, unlike the version text below, which must end in one.
    EXPECT_EQ(r.err.find('\n'), std::string::npos) << label << ": " << r.err;
    for (const char* m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << label << ": " << r.err;
  }
}

TEST(CommandLine, HelpAndVersionExitZeroOnStandardOutput) {
  const Parsed help = parse({"--help"});
  // Comparing the optional with 0 also fails when it is empty, so a parse that would go on to
  // start the game does not pass.
  ASSERT_EQ(help.outcome.exitCode, 0);
  // This list is kept by hand: a new option is checked for in the help text only once it is added
  // here.
  for (const char* opt :
       {"--help", "--version", "--data-dir", "--headless", "--frames", "--scene", "--round", "--autoplay", "--thumb",
        "--record", "--input", "--screenshot", "--fullscreen", "--size", "--dpi", "--safe-area", "--assets"})
    EXPECT_NE(help.outcome.out.find(opt), std::string::npos) << opt;
  // Help wins over a bad value given with it.
  EXPECT_EQ(parse({"--frames", "0", "--help"}).outcome.exitCode, 0);

  const Parsed version = parse({"--version"});
  ASSERT_EQ(version.outcome.exitCode, 0);
  // STARLANE_VERSION has to be a string literal, as it is joined to its neighbours at compile
  // time. The whole output is compared, not searched.
  EXPECT_EQ(version.outcome.out, "starlane " STARLANE_VERSION "\n");
}

}  // namespace
