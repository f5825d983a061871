/*
 * Turns the argument vector into a filled RunOptions and runs the game with it, headless or
 * through the window runner it is handed. CLI11 settles the grammar and writes flags and file
 * names straight into the options; numbers, sizes and folders arrive as text and are checked here,
 * so that a message can name the option and quote the value. The first problem found ends the
 * parse with exit code 2. After a good parse starlaneMain builds the game, runs it, commits the
 * store and then closes the recording, whose failure overrides the run's own exit code.
 */
#include "app/cli.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/game.hpp"
#include "app/headless_runner.hpp"
#include "backends/sdl_core/sdl_log.hpp"
#include "platform/errors.hpp"

namespace {

// A whole decimal number, nothing before or after it.
bool parseWhole(const std::string& text, long& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Both tests are needed: "12x" stops at the x without an error and is refused by the pointer,
  // while a number too large for a long is refused by the error code. A minus sign is accepted, so
  // callers check the range.
  return ec == std::errc() && ptr == end;
}

std::string inQuotes(const std::string& s) { return "'" + printableText(s) + "'"; }

// Two names of one file: another spelling, a hard link or a symbolic link. Names of files that
// do not exist yet are compared as absolute paths with "." and ".." resolved.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // Comparing file identity sees through links but needs both files to exist; if the comparison
  // itself fails, the paths are compared instead.
  if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
    const bool same = std::filesystem::equivalent(a, b, ec);
    if (!ec) return same;
  }
  // Made absolute first, because weakly_canonical can leave a relative path relative when no part
  // of it exists; "a.rec" and "./a.rec" then come out equal.
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
  return ca == cb;
}

// Each check returns an empty string when the value is good, else the message naming option and value.
std::string checkFrames(const std::string& text, RunOptions& o) {
  long n = 0;
  if (!parseWhole(text, n) || n < 1) return "--frames: " + inQuotes(text) + " is not a whole number of at least 1";
  o.frames = n;
  return {};
}

std::string checkScene(const std::string& text, RunOptions& o) {
  long n = 0;
  // The upper limit only keeps the cast to int in range; Game::loadFirstScene compares the index
  // with the build list.
  if (!parseWhole(text, n) || n < 0 || n > 1000000)
    return "--scene: " + inQuotes(text) + " is not a build index (a whole number from 0)";
  o.scene = static_cast<int>(n);
  return {};
}

std::string checkRound(const std::string& text, RunOptions& o) {
  const auto dash = text.find('-');
  long level = 0, round = 0;
  // The missing dash is tested first, since npos + 1 wraps to 0 and would read the whole text as
  // the round. The first dash splits: "-1-3" has an empty level and fails here, while "1--3" gives
  // round -3 and fails the range check below.
  if (dash == std::string::npos || !parseWhole(text.substr(0, dash), level) ||
      !parseWhole(text.substr(dash + 1), round))
    return "--round: " + inQuotes(text) + " is not of the form L-R (for example 1-3)";
  // These limits give each pair its own build index in Game::loadFirstScene, 10 * (level - 1) +
  // round: 1-3 is 3 and 3-10 is 30.
  if (level < 1 || level > 3)
    return "--round: level " + std::to_string(level) + " in " + inQuotes(text) + " is not 1 to 3";
  if (round < 1 || round > 10)
    return "--round: round " + std::to_string(round) + " in " + inQuotes(text) + " is not 1 to 10";
  // Level and number are set together, after both have passed; startComment in the game reads the
  // number whenever the level is set.
  o.roundLevel = static_cast<int>(level);
  o.roundNumber = static_cast<int>(round);
  return {};
}

std::string checkSize(const std::string& text, RunOptions& o) {
  const auto x = text.find('x');
  long w = 0, h = 0;
  if (x == std::string::npos || !parseWhole(text.substr(0, x), w) || !parseWhole(text.substr(x + 1), h))
    return "--size: " + inQuotes(text) + " is not of the form WxH (for example 540x960)";
  if (w < 100 || w > 8192 || h < 100 || h > 8192)
    return "--size: " + inQuotes(text) + " is out of range (each side 100 to 8192 pixels)";
  o.width = static_cast<int>(w);
  o.height = static_cast<int>(h);
  return {};
}

// A plain decimal number (digits with an optional point), nothing before or after it.
bool parseNumber(const std::string& text, float& value) {
  // The filter keeps out signs, exponents and the words "inf" and "nan", which from_chars would
  // take; a NaN would slip through the callers' range comparisons. "1.2.3" passes the filter but
  // stops at its second point, so the end test refuses it.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

std::string checkDpi(const std::string& text, RunOptions& o) {
  float dpi = 0;
  if (!parseNumber(text, dpi)) return "--dpi: " + inQuotes(text) + " is not a number (for example 420)";
  if (dpi < 60.0f || dpi > 1000.0f) return "--dpi: " + inQuotes(text) + " is out of range (60 to 1000 dots per inch)";
  // Having a value matters as well as its size: Game then treats a desktop window as a phone's
  // screen and, without --safe-area, keeps the phone's default edges clear.
  o.dpi = dpi;
  return {};
}

std::string checkSafeArea(const std::string& text, RunOptions& o) {
  const std::string form =
      "--safe-area: " + inQuotes(text) + " is not of the form TOP,BOTTOM,LEFT,RIGHT in dp (for example 24,16,0,0)";
  float v[4] = {};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    // The first three numbers must end at a comma and the fourth must not. "24,16,0" fails at i =
    // 2 for want of a comma, "24,16,0,0,0" at i = 3 for having one.
    if ((i < 3) == (comma == std::string::npos)) return form;
    if (!parseNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v[i]))
      return form;
    // Only the upper bound needs a test, as parseNumber lets no minus sign through.
    if (v[i] > 400.0f) return "--safe-area: " + inQuotes(text) + " keeps more than 400 dp clear at an edge";
    // After the fourth number this wraps to 0, but the loop ends before start is read again.
    start = comma + 1;
  }
  o.safeArea = ui::Insets{v[0], v[1], v[2], v[3]};
  return {};
}

// The safe area has to leave most of the window to the game (the density that --dpi gives, or one
// pixel to the dp, is the best guess before a window opens).
std::string checkSafeAreaFits(const RunOptions& o) {
  // The caller must have made sure that safeArea is set.
  const ui::Insets& s = *o.safeArea;
  // Pixels per dp. At 420 dpi this is 420 / 160 = 2.625, so 24 dp at the top and 16 at the bottom
  // take 105 pixels, well under half of a height of 960.
  const float k = o.dpi.value_or(ui::kBaseDpi) / ui::kBaseDpi;
  if ((s.top + s.bottom) * k > o.height * 0.5f || (s.left + s.right) * k > o.width * 0.5f)
    return "--safe-area: the edges kept clear would take more than half of the " + std::to_string(o.width) + "x" +
           std::to_string(o.height) + " window";
  return {};
}

}  // namespace

// Options may be partly filled even when the outcome carries an exit code, so the caller looks at
// exitCode before using them. An unset exitCode means go on.
CliOutcome parseCommandLine(int argc, const char* const* argv, RunOptions& options) {
  CliOutcome outcome;
  CLI::App app{"Starlane: steer the ball along the course, take the stars, reach the finish.", "starlane"};
  app.set_version_flag("--version", "starlane " STARLANE_VERSION, "Print the version and exit");

  std::string dataDir, frames, scene, round, size, assets, dpi, safeArea;
  app.add_option("--data-dir", dataDir, "Folder of the saved progress (progress.db); created if missing")
      ->type_name("DIR");
  auto* headless = app.add_flag("--headless", options.headless, "Run without a window, sound or rendering");
  app.add_option("--frames", frames, "Stop after N frames (N >= 1)")->type_name("N");
  auto* sceneOpt =
      app.add_option("--scene", scene, "Open the scene at build index N instead of the menu")->type_name("N");
  auto* roundOpt =
      app.add_option("--round", round, "Launch round L-R (L 1..3, R 1..10) as its menu button does")->type_name("L-R");
  sceneOpt->excludes(roundOpt);
  auto* autoplay = app.add_flag("--autoplay", options.autoplay,
                                "Let the autopilot play; headless with --round it prints the result");
  app.add_flag("--thumb", options.thumb,
               "With --autoplay: steer as a phone player does, a thumb dragging the on-screen joystick (with a "
               "player's slow drift and late reaction) and a finger on Fire, not with the device stick")
      ->needs(autoplay);
  app.add_option("--record", options.recordFile, "Write every frame's input to FILE")->type_name("FILE");
  auto* input = app.add_option("--input", options.inputFile, "Play the recorded input in FILE back instead of devices")
                    ->type_name("FILE");
  // Both would drive the game; Game::setDeviceInput lets a playback replace the autopilot.
  autoplay->excludes(input);
  auto* shot =
      app.add_option("--screenshot", options.screenshotFile, "Write a PNG of a frame to FILE")->type_name("FILE");
  shot->excludes(headless);
  app.add_flag("--fullscreen", options.fullscreen, "Open the window full screen");
  app.add_flag("--gles", options.gles, "Draw with OpenGL ES 3.0, as phones do (or env STARLANE_GLES=1)");
  app.add_option("--size", size, "Window size in pixels, WxH (default 540x960)")->type_name("WxH");
  app.add_option("--dpi", dpi,
                 "Screen density in dots per inch, as a phone's (160 is one pixel per dp); "
                 "the screen then counts as a phone's")
      ->type_name("N");
  app.add_option("--safe-area", safeArea,
                 "Edges kept clear of the buttons and the head-up display, in dp (default: a phone's 24 dp "
                 "status bar and 16 dp gesture bar; none on a desktop window)")
      ->type_name("TOP,BOTTOM,LEFT,RIGHT");
  app.add_option("--assets", assets, "Folder with build.json, scenes/ and templates/ (or env STARLANE_ASSETS)")
      ->type_name("DIR");
  app.footer(
      "Exit codes: 0 done, 1 failure, 2 bad arguments; headless --round with --autoplay or --input: "
      "0 finish, 3 lost, 4 out of frames.");

  // CLI11 reports help and version by throwing types derived from ParseError, so their handlers
  // must come before the general one, or --help would end with code 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    outcome.out = app.help();
    outcome.exitCode = 0;
    return outcome;
  } catch (const CLI::CallForVersion& e) {
    outcome.out = std::string(e.what()) + "\n";
    outcome.exitCode = 0;
    return outcome;
  } catch (const CLI::ParseError& e) {
    outcome.err = std::string("starlane: ") + e.what();
    outcome.exitCode = 2;
    return outcome;
  }

  std::string problem;
  // Counting the option, not looking at its text, means an empty value is still checked and
  // refused. Each later check runs only while no problem has been found, so the first message is
  // the one told.
  if (app.count("--frames")) problem = checkFrames(frames, options);
  if (problem.empty() && app.count("--scene")) problem = checkScene(scene, options);
  if (problem.empty() && app.count("--round")) problem = checkRound(round, options);
  if (problem.empty() && app.count("--size")) problem = checkSize(size, options);
  if (problem.empty() && app.count("--dpi")) problem = checkDpi(dpi, options);
  if (problem.empty() && app.count("--safe-area")) problem = checkSafeArea(safeArea, options);
  // Runs after --size and --dpi have been stored, because it measures the edges against both.
  if (problem.empty() && options.safeArea) problem = checkSafeAreaFits(options);
  // An empty name has to be refused here, since further on empty means that the option was not
  // given and a default folder would be used silently. The same holds for the assets and the two
  // recording files below.
  if (problem.empty() && app.count("--data-dir") && dataDir.empty()) problem = "--data-dir: the folder name is empty";
  if (problem.empty() && app.count("--assets") && assets.empty()) problem = "--assets: the folder name is empty";
  if (problem.empty() && app.count("--record") && options.recordFile.empty())
    problem = "--record: the file name is empty";
  if (problem.empty() && app.count("--input") && options.inputFile.empty()) problem = "--input: the file name is empty";
  if (problem.empty() && !options.recordFile.empty() && !options.inputFile.empty() &&
      sameFile(options.recordFile, options.inputFile))
    problem = "--record: " + inQuotes(options.recordFile) + " is also the --input file; it would be overwritten";
  if (!problem.empty()) {
    outcome.err = "starlane: " + problem;
    outcome.exitCode = 2;
    return outcome;
  }
  if (!dataDir.empty()) options.dataDir = dataDir;
  if (!assets.empty()) options.assetRoot = assets;
  return outcome;
}

int starlaneMain(int argc, char** argv, WindowRunner runWindow) {
  routeLogsThroughSdl();
  RunOptions options;
  const CliOutcome cli = parseCommandLine(argc, argv, options);
  if (!cli.out.empty()) std::fputs(cli.out.c_str(), stdout);
  if (!cli.err.empty()) sdlLogLine(LogLevel::Error, cli.err);
  // Tests whether a code is set, not whether it is nonzero: --help carries 0 and must stop here
  // too.
  if (cli.exitCode) return *cli.exitCode;
  if (!options.headless && !runWindow) {
    sdlLogLine(LogLevel::Error, "starlane: this build has no window; run it with --headless");
    return 2;
  }

  try {
    // Built inside the try, so an exception from its constructor is reported as well; once built,
    // its destructor commits the store on every way out of this block, early returns included.
    Game game(options);
    int code = 0;
    if (options.headless) {
      std::string error;
      const bool started = game.start(error);
      // Zero means started. A scene or round that the build list lacks gives 2, like other bad
      // arguments, and other failed starts give 1.
      if (const int failed = game.reportStart(started, error)) return failed;
      code = runHeadless(game, std::cout);
    } else {
      // The game loads while the window and its GL context open; the window waits for it before
      // its first frame, and tells a failed start as this would.
      game.startInBackground();
      code = runWindow(game);
    }
    // Comes before the recording is closed, so that progress is committed even when a failed
    // recording makes the run return 1.
    game.commitStore();
    // A recording that did not reach the disk is a failed run, whatever the round did.
    if (const std::string failed = game.finishRecording(); !failed.empty()) {
      sdlLogLine(LogLevel::Error, "starlane: " + printableText(failed) + "; the recording is incomplete");
      return 1;
    }
    return code;
  } catch (const std::exception& e) {
    // Nothing below should throw past its own step; if it does, say what and keep the exit code meaningful.
    sdlLogLine(LogLevel::Error, std::string("starlane: ") + e.what());
    return 1;
  }
}
