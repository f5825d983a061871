#include "round/ball_player.hpp"

#include <climits>
#include <string>

#include "platform/script_host.hpp"
#include "progress/progress_store.hpp"
#include "round/color_changer.hpp"
#include "round/color_slots.hpp"
#include "round/manager.hpp"
#include "round/player_controller.hpp"

namespace {

int saturatedIncrement(int n) { return n == INT_MAX ? n : n + 1; }

}  // namespace

void BallPlayer::Start() { destroyed = false; }

void BallPlayer::Update() {
  if (destroyed) {
    showEffect();
    Destroy(gameObject);
  }
  round_colors::forMatchingSlot(*this, ColorChanger::colorName, [this](const MaterialRef& m) { SetOwnMaterial(m); });
}

void BallPlayer::OnTriggerEnter(ObjectRef other) {
  const std::string& tag = TagOf(other);
  if (tag == "Star1") takeStar(1);
  if (tag == "Star2") takeStar(2);
  if (tag == "Star3") takeStar(3);
  if (tag == "Finish") reachFinish();
  if (tag == "GroundEnd") fallOffGround();
}

// A star counts once per round: a flag already at 1 means an earlier play took it, even when the
// scene still showed the star object.
void BallPlayer::takeStar(int k) {
  for (::progress::RoundRecord& r : ::progress::g_table.rounds) {
    if (!r.active || r.starBool[k - 1] == 1) continue;
    // A count already at the top of its range stays there: wrapping would turn it negative.
    r.stars = saturatedIncrement(r.stars);
    ::progress::g_table.starsNumber = saturatedIncrement(::progress::g_table.starsNumber);
    r.starBool[k - 1] = 1;
  }
}

void BallPlayer::reachFinish() {
  Manager::finish = true;
  int& defineLevel = ::progress::g_table.defineLevel;
  for (int i = 0; i < ::progress::kRounds; ++i) {
    ::progress::RoundRecord& r = ::progress::g_table.rounds[i];
    if (!r.active) continue;
    const int n = i + 1;
    r.win = true;
    if (defineLevel < n) defineLevel = n;
  }
  ::progress::saveAll(eng().store());
}

void BallPlayer::fallOffGround() {
  showEffect();
  Destroy(gameObject);
  Manager::gameOverBool = true;
  PlayerController::boolGun = false;
}

// The scene may carry the effect on the ball so that it is always where the ball is; it is let go
// first, keeping its place in the world, so that it stays to play once the ball is removed.
void BallPlayer::showEffect() {
  Require(destroyedEffect);
  for (const Object* o = scene().get(destroyedEffect); o; o = scene().get(o->transform.parent))
    if (o->transform.parent == gameObject) {
      SetParent(destroyedEffect, ObjectRef{});
      break;
    }
  SetActive(destroyedEffect, true);
}
