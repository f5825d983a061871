// Manager: the round scene's controller (go, pause, resume, restart, exit, head-up display and
// end-of-round menus). It also declares the round statics of the progress table.
#pragma once
#include "platform/script.hpp"
#include "progress/progress_table.hpp"

class Manager : public ScriptBase<Manager> {
 public:
  static inline bool& gameOverBool = ::progress::g_table.gameOverBool;
  static inline bool& finish = ::progress::g_table.finish;
  STARLANE_FOR_EACH_ROUND(STARLANE_ROUND_STATICS)

  ObjectRef starNumbers;
  ObjectRef finishManu;
  ObjectRef pauseManu;
  ObjectRef gameOverManu;
  ObjectRef goButton;
  ObjectRef pauseButton;
  ObjectRef iconStar1, iconStar2, iconStar3;
  ObjectRef objectStar1, objectStar2, objectStar3;
  ObjectRef finishStar1, finishStar2, finishStar3;
  // The finish menu's Next button, shown while the round is finished and the round after it is
  // open in the menu. Optional: a scene without one shows no Next.
  ObjectRef nextButton;

  void Start() override;
  void Update() override;

  void GOButton();
  void PauseButton();
  void ResumeButton();
  void RestartButton(int IndexScene);
  void ExitButton(int IndexScene);
  // Launches the round after the one being played, as that round's menu button does with the
  // scene `IndexScene`; after the last round of the game there is none and nothing happens.
  void NextButton(int IndexScene);

 private:
  // Level and round after the first active round, or none after 3-10 or with no active round.
  static bool nextRound(int& level, int& round);
};
