// One long session in one process: the autopilot plays every round of the build list, pass after
// pass, going through the menu and the round's own buttons as a player does (level panel, round
// button, an early pause and restart, the finish menu's exit). On odd passes "Fire" is held down
// through whole rounds. Nothing may be logged as an error, every scene must load with the same
// object count each time, every round must finish with its three stars, and memory must not grow
// from pass to pass.
//
// STARLANE_SOAK_PASSES sets the number of passes (2 unless set).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/game.hpp"
#include "platform/render/renderer.hpp"
#include "progress/progress_table.hpp"
#include "support/fire_pilot.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr long kRoundFrameCap = 20000;
constexpr int kFramesBeforeRestart = 90;

using Pilot = testsupport::FirePilot;

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int passesWanted() {
  const char* env = std::getenv("STARLANE_SOAK_PASSES");
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 2;
}

// Path of the active button bound to `handler` (and to `arg` when given), or empty.
std::string activeButton(const Scene& s, const std::string& handler, std::optional<int> arg = std::nullopt) {
  for (ObjectRef r : s.order()) {
    const Object* o = s.get(r);
    if (!o || !o->ui || !o->ui->hasButton || o->ui->buttonHandler != handler) continue;
    if (arg && o->ui->buttonArg != arg) continue;
    if (s.activeInHierarchy(r)) return s.pathOf(r);
  }
  return {};
}

// Path of the menu's button that launches build index `index`, shown or not.
std::string roundButton(const Scene& s, int index) {
  for (ObjectRef r : s.order()) {
    const Object* o = s.get(r);
    if (o && o->ui && o->ui->hasButton && o->ui->buttonArg == index && o->ui->buttonHandler.rfind("Leve", 0) == 0)
      return s.pathOf(r);
  }
  return {};
}

class Session {
 public:
  Session() {
    RunOptions o;
    o.assetRoot = STARLANE_TEST_ASSETS;
    o.dataDir = dir_.path;
    o.headless = true;
    game_ = std::make_unique<Game>(o);
    game_->log().setEcho(false);
    Engine& e = game_->engine();
    e.setRenderer(&renderer_);
    // Object count of each build index when it loads: the first load is the reference.
    e.onSceneLoaded = [this](Scene& s) {
      ++loads_;
      const size_t live = s.liveCount();
      auto [it, fresh] = loadedCount_.emplace(s.buildIndex, live);
      if (!fresh && it->second != live)
        ADD_FAILURE() << "build index " << s.buildIndex << " (" << s.file << ") loaded with " << live
                      << " objects, first time " << it->second;
    };
    std::string error;
    started_ = game_->start(error);
    EXPECT_TRUE(started_) << error;
    game_->setDeviceInput(&pilot_);
  }

  bool started() const { return started_; }
  Engine& engine() { return game_->engine(); }
  Log& log() { return game_->log(); }
  Pilot& pilot() { return pilot_; }
  int loads() const { return loads_; }

  void frame() { game_->frame(kStep); }

  // Presses the active button bound to `handler` and runs one frame; false when none is shown.
  bool press(const std::string& handler, std::optional<int> arg = std::nullopt) {
    const std::string path = activeButton(engine().scene(), handler, arg);
    if (path.empty() || !engine().pressButton(path)) return false;
    frame();
    return true;
  }

  // From the menu: opens the round's level panel and presses its round button, as a player does.
  ::testing::AssertionResult launchFromMenu(int index) {
    if (engine().scene().buildIndex != 0) return ::testing::AssertionFailure() << "not in the menu";
    const int level = progress::levelOf(index - 1);
    if (!press("Level" + std::to_string(level) + "Panel"))
      return ::testing::AssertionFailure() << "no level " << level << " panel button";
    const std::string path = roundButton(engine().scene(), index);
    if (path.empty() || !engine().pressButton(path))
      return ::testing::AssertionFailure() << "no shown button for build index " << index;
    frame();  // the press requests the round; it loads at this frame's end
    if (engine().scene().buildIndex != index)
      return ::testing::AssertionFailure()
             << "pressing " << path << " left build index " << engine().scene().buildIndex;
    return ::testing::AssertionSuccess();
  }

  // Plays until the round ends; the result, or nothing when the frame cap ran out.
  std::optional<bool> playToEnd() {
    const progress::Table& t = progress::table();
    for (long i = 0; i < kRoundFrameCap; ++i) {
      frame();
      if (t.finish) return true;
      if (t.gameOverBool) return false;
    }
    return std::nullopt;
  }

 private:
  testsupport::TempDir dir_{"starlane-soak"};
  NullRenderer renderer_;
  Pilot pilot_;
  std::unique_ptr<Game> game_;
  std::map<int, size_t> loadedCount_;
  int loads_ = 0;
  bool started_ = false;
};

TEST(Soak, EveryRoundThroughTheMenuPassAfterPass) {
  Session session;
  ASSERT_TRUE(session.started());
  const int rounds = static_cast<int>(session.engine().buildList().size()) - 1;
  ASSERT_GT(rounds, 0);
  const int passes = passesWanted();
  std::vector<long> rssAfterPass;
  int lost = 0;
  for (int pass = 0; pass < passes; ++pass) {
    session.pilot().holdFire = pass % 2 == 1;
    for (int index = 1; index <= rounds; ++index) {
      SCOPED_TRACE("pass " + std::to_string(pass + 1) + ", build index " + std::to_string(index));
      session.frame();  // a frame of the menu
      ASSERT_TRUE(session.launchFromMenu(index));
      // Early in the play: pause, then restart from the pause menu; the same round comes back.
      for (int i = 0; i < kFramesBeforeRestart; ++i) session.frame();
      ASSERT_TRUE(session.press("PauseButton"));
      const int loadsBefore = session.loads();
      ASSERT_TRUE(session.press("RestartButton"));
      ASSERT_EQ(session.loads(), loadsBefore + 1);
      ASSERT_EQ(session.engine().scene().buildIndex, index);
      const std::optional<bool> finished = session.playToEnd();
      ASSERT_TRUE(finished.has_value()) << "the round neither finished nor was lost in " << kRoundFrameCap << " frames";
      if (!*finished) ++lost;
      // The autopilot takes every round with all its stars; a star taken once stays taken, so
      // after the first pass the count shows that nothing was lost since.
      EXPECT_TRUE(*finished) << "the round was lost";
      EXPECT_EQ(progress::table().rounds[index - 1].stars, 3);
      // The end-of-round menu's exit goes back to the menu.
      ASSERT_TRUE(session.press("ExitButton"));
      ASSERT_EQ(session.engine().scene().buildIndex, 0);
    }
    rssAfterPass.push_back(residentKiB());
    std::printf("soak pass %d of %d: resident %ld KiB, %d rounds lost so far%s\n", pass + 1, passes,
                rssAfterPass.back(), lost, session.pilot().holdFire ? " (fire held)" : "");
  }
  EXPECT_EQ(session.log().errorCount(), 0u);
  for (const auto& e : session.log().entries())
    if (e.level == LogLevel::Error) ADD_FAILURE() << "logged: " << e.text;
  ASSERT_GE(rssAfterPass.size(), 2u);
  // Memory after the last pass within 5% of that after the first: no leak grows with play.
  // Under AddressSanitizer freed blocks wait in its quarantine (up to 256 MiB) before reuse, so
  // resident memory grows with play by design; LeakSanitizer checks for leaks at exit there.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(rssAfterPass.back(), rssAfterPass.front() + rssAfterPass.front() / 20)
      << "resident KiB after the first pass " << rssAfterPass.front() << ", after the last " << rssAfterPass.back();
#endif
  RecordProperty("rss_first_kib", std::to_string(rssAfterPass.front()));
  RecordProperty("rss_last_kib", std::to_string(rssAfterPass.back()));
}

}  // namespace
