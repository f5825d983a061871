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
  // The end-of-ground branch: effect, removal, game over, gun disarmed. A sweeper that meets the
  // ball ends the round through it too, so no contact can remove the ball and leave a round
  // that never ends.
  void fallOffGround();

 private:
  void takeStar(int k);
  void reachFinish();
  // Shows the destruction effect where the ball is now.
  void showEffect();
};
