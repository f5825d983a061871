// Asset files come through one reader that neither hangs nor floods memory on a file that is not
// what it should be: a named pipe, a link to a device or out of the assets folder, a huge file. Each
// is refused at once with the file named, through the plain reader and the SDL one alike, and the
// program finds its assets from where it is, not from where it was built.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "app/program_runner.hpp"
#include "backends/sdl_core/sdl_asset_reader.hpp"
#include "platform/assets/asset_reader.hpp"
#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A scratch folder with assets/ (a scene, a template, and one of each kind of bad file) and a
// valid file beside it that a link could reach.
struct AssetFiles : ::testing::Test {
  apptest::TempDir dir{"starlane-assets"};
  fs::path assets = dir.path / "assets";
  std::vector<fs::path> pipes;

  void SetUp() override {
    fs::create_directories(assets / "scenes");
    fs::create_directories(assets / "templates");
    write(assets / "build.json", R"({"scenes":["scenes/menu.json","scenes/pipe.json"]})");
    write(assets / "scenes" / "menu.json", R"({"name":"menu","objects":[]})");
    write(assets / "templates" / "star.json", R"({"name":"Star"})");
    write(dir.path / "outside.json", R"({"name":"outside","objects":[]})");
    fs::create_symlink("menu.json", assets / "scenes" / "alias.json");
    fs::create_symlink("../../outside.json", assets / "scenes" / "out.json");
    fs::create_symlink("/dev/zero", assets / "templates" / "zero.json");
    fs::create_symlink("/dev/zero", assets / "scenes" / "zero.json");
    makePipe(assets / "scenes" / "pipe.json");
    makePipe(assets / "templates" / "pipe.json");
    fs::resize_file((std::ofstream(assets / "scenes" / "big.json"), assets / "scenes" / "big.json"),
                    kMaxAssetBytes + 1);
    fs::resize_file((std::ofstream(assets / "scenes" / "full.json"), assets / "scenes" / "full.json"), kMaxAssetBytes);
  }

  void makePipe(const fs::path& p) {
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << p;
    pipes.push_back(p);
  }

  // Runs `f` with a watchdog: a read blocked on a pipe is let go by opening the pipe's other end,
  // so a regression fails here instead of hanging the suite.
  template <class F>
  auto bounded(F f) {
    auto result = std::async(std::launch::async, f);
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read blocked";
      for (const auto& p : pipes) close(open(p.c_str(), O_WRONLY | O_NONBLOCK));
    }
    return result.get();
  }

  // The reader's message for `rel`, or "read N bytes".
  std::string outcome(const AssetReader& r, const std::string& rel) {
    return bounded([&] {
      try {
        return "read " + std::to_string(r.read(rel).size()) + " bytes";
      } catch (const AssetError& e) {
        return std::string(e.what());
      }
    });
  }
};

TEST_F(AssetFiles, OnlyRegularFilesInsideTheFolderAndUnderTheCapAreRead) {
  struct Case {
    std::string rel, expect;
  };
  const std::vector<Case> cases = {
      {"scenes/menu.json", "read 28 bytes"},
      {"scenes/alias.json", "read 28 bytes"},  // a link that stays inside is fine
      {"scenes/full.json", "read " + std::to_string(kMaxAssetBytes) + " bytes"},
      {"scenes/pipe.json", "not a regular file (a named pipe)"},
      {"scenes/zero.json", "leads outside the assets folder (to '/dev/zero')"},
      {"scenes/out.json", "leads outside the assets folder"},
      {"scenes/big.json", "larger than the 16 MiB an asset file may be (16777217 bytes)"},
      {"scenes", "not a regular file (a folder)"},
      {"scenes/missing.json", "No such file or directory"},
      {"../outside.json", "not a path inside the assets folder"},
      {"/etc/passwd", "not a path inside the assets folder"},
  };
  const FileAssetReader plain(assets);
  const SdlAssetReader sdl(assets);
  for (const AssetReader* reader : {static_cast<const AssetReader*>(&plain), static_cast<const AssetReader*>(&sdl)}) {
    for (const Case& c : cases) {
      const std::string got = outcome(*reader, c.rel);
      EXPECT_NE(got.find(c.expect), std::string::npos) << c.rel << ": " << got;
      if (c.expect.rfind("read ", 0) != 0) {
        EXPECT_NE(got.find(reader->describe(c.rel)), std::string::npos)
            << "the message does not name the file: " << got;
      }
    }
  }
  EXPECT_EQ(plain.read("scenes/alias.json"), sdl.read("scenes/menu.json"));
}

TEST_F(AssetFiles, TheLoaderReportsABadSceneOrTemplateFileAsALoadErrorNamingIt) {
  ScriptRegistry reg;
  const SdlAssetReader sdl(assets);
  const std::vector<std::string> list = readBuildList(sdl);
  ASSERT_EQ(list.size(), 2u);
  const std::string pipeScene = bounded([&] {
    try {
      loadSceneFile(reg, sdl, list[1]);
    } catch (const LoadError& e) {
      return std::string(e.what());
    }
    return std::string("loaded");
  });
  EXPECT_NE(pipeScene.find("scene: cannot read '" + (assets / "scenes/pipe.json").string() + "': not a regular file"),
            std::string::npos)
      << pipeScene;
  for (const std::string name : {"zero", "pipe"}) {
    const std::string got = bounded([&] {
      try {
        loadSceneText(reg, sdl, R"({"objects":[{"template":")" + name + R"("}]})", "level.json");
      } catch (const LoadError& e) {
        return std::string(e.what());
      }
      return std::string("loaded");
    });
    EXPECT_NE(got.find("level.json"), std::string::npos) << got;
    EXPECT_NE(got.find("template '" + name + "'"), std::string::npos) << got;
    EXPECT_NE(got.find((assets / "templates" / (name + ".json")).string()), std::string::npos) << got;
  }
}

// The program with `args`, no STARLANE_ASSETS, cut off after 60 s.
apptest::Run runBare(const fs::path& binary, const std::vector<std::string>& args, const fs::path& scratch) {
  std::string cmd = "timeout 60 env -u STARLANE_ASSETS " + apptest::shellQuote(binary.string());
  for (const auto& a : args) cmd += " " + apptest::shellQuote(a);
  cmd += " >" + apptest::shellQuote((scratch / "out.txt").string()) + " 2>" +
         apptest::shellQuote((scratch / "err.txt").string()) + " </dev/null";
  const int status = std::system(cmd.c_str());
  apptest::Run r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = apptest::slurp(scratch / "out.txt");
  r.err = apptest::slurp(scratch / "err.txt");
  return r;
}

TEST_F(AssetFiles, TheProgramRefusesAPipeForASceneAtOnceNamingIt) {
  const apptest::Run r =
      runBare(STARLANE_BINARY,
              {"--headless", "--scene", "1", "--assets", assets.string(), "--data-dir", (dir.path / "data").string()},
              dir.path);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find((assets / "scenes" / "pipe.json").string() + "': not a regular file (a named pipe)"),
            std::string::npos)
      << r.err;
}

TEST(AssetRoot, TheProgramFindsItsAssetsFromWhereItIsAndSaysWhereItLookedWhenThereAreNone) {
  apptest::TempDir dir{"starlane-root"};
  // The build's own program, run with no hint, finds the build's assets beside it.
  const apptest::Run inBuild =
      runBare(STARLANE_BINARY, {"--headless", "--round", "1-1", "--autoplay", "--data-dir", (dir.path / "d1").string()},
              dir.path);
  EXPECT_EQ(inBuild.code, 0) << inBuild.err;

  // A copy elsewhere has no assets until they are put where an installed copy keeps them.
  fs::create_directories(dir.path / "bin");
  const fs::path copy = dir.path / "bin" / "starlane";
  fs::copy_file(STARLANE_BINARY, copy);
  const std::vector<std::string> args = {"--headless", "--round",    "1-1",
                                         "--autoplay", "--data-dir", (dir.path / "d2").string()};
  const apptest::Run bare = runBare(copy, args, dir.path);
  EXPECT_EQ(bare.code, 1);
  EXPECT_NE(
      bare.err.find("cannot find the game's assets (build.json) in '" + (dir.path / "share" / "starlane").string()),
      std::string::npos)
      << bare.err;
  EXPECT_NE(bare.err.find("--assets"), std::string::npos) << bare.err;

  fs::create_directories(dir.path / "share");
  fs::copy(STARLANE_TEST_ASSETS, dir.path / "share" / "starlane", fs::copy_options::recursive);
  const apptest::Run installed = runBare(copy, args, dir.path);
  EXPECT_EQ(installed.code, 0) << installed.err;
  EXPECT_NE(installed.out.find("round 1-1: stars 3"), std::string::npos) << installed.out;
}

}  // namespace
