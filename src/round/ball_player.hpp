// BallPlayer: the ball's colour, destruction, and its trigger contacts turned into progress.
#pragma once
#include "platform/script.hpp"
#include "progress/progress_table.hpp"

class BallPlayer : public ScriptBase<BallPlayer> {
 public:
  ObjectRef destroyedEffect;
  static inline bool& destroyed = ::progress::g_table.destroyed;
  int playerSpeed = 0;
  int forceSpeed = 0;
  MaterialRef yellow, orange, red, blue, pink, green, purple, black, white;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(ObjectRef other) override;

 private:
  void takeStar(int k);
  void reachFinish();
  void fallOffGround();
  // Shows the destruction effect where the ball is now.
  void showEffect();
};
