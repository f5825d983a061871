/*
 * Plays one round, picked by DBG_L and DBG_R, and prints a trace of it to stdout. A physics
 * wrapper forwards each step to Bullet and reports new events involving "Ammo", while a callback
 * given to playToEnd samples ferry and player positions. The game's log, result and time follow
 * once play ends.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "round_play.hpp"
#include "platform/physics/bullet_physics.hpp"
struct Spy : Physics { BulletPhysics inner; void reset() override { inner.reset(); }
  // The size on entry separates older events from those this step appends: with 3 before and 5
  // after, only indexes 3 and 4 are examined.
  void step(Scene& sc, float dt, std::vector<PhysicsEvent>& ev) override { size_t n = ev.size(); inner.step(sc, dt, ev);
    for (size_t i = n; i < ev.size(); ++i) { const Object* a = sc.get(ev[i].a); const Object* b = sc.get(ev[i].b);
      if ((a && a->name=="Ammo") || (b && b->name=="Ammo")) std::cout << "EV " << (int)ev[i].type << " " << (a?sc.pathOf(ev[i].a):"?") << " " << (a?sc.world(ev[i].a).position.x:0) << "," << (a?sc.world(ev[i].a).position.z:0) << " / " << (b?sc.pathOf(ev[i].b):"?") << (b?sc.world(ev[i].b).position.z:0) << "\n"; } } };
TEST(Debug, Ammo) {
  progress::resetForTests();
  scenetest::ScratchDir dir;
  int L = atoi(getenv("DBG_L")), R = atoi(getenv("DBG_R"));
  auto opt = scenetest::roundOptions(L, R, dir.path); if (getenv("DBG_ASSETS")) opt.assetRoot = getenv("DBG_ASSETS");
  Game game(opt);
  std::string err;
  ASSERT_TRUE(game.start(err)) << err;
  // Static storage lets the spy outlive game; a plain local declared here would be destroyed
  // first.
  static Spy spy; game.engine().setPhysics(&spy);
  auto p = scenetest::playToEnd(game, 20000, [](Engine& e) {
    const Scene& s = e.scene();
    // Searching from position 0 makes rfind a prefix test.
    for (ObjectRef r : s.order()) { const Object* o = s.get(r); if (o && o->name.rfind("Ferry",0)==0 && e.frameCount()%10==0 && s.activeInHierarchy(r)) { auto w = s.world(r); std::cout << "   ferry " << w.position.x << "," << w.position.y << "," << w.position.z << "\n"; }
      if (o && o->tag=="Player" && e.frameCount()%10==0) { auto w = s.world(r); std::cout << e.frameCount() << " ball " << w.position.x << "," << w.position.y << "," << w.position.z << " parent " << o->transform.parent.isSet() << " fire " << e.input().buttonHeld("Fire") << "\n"; } }
  });
  for (auto& en : game.log().entries()) std::cout << en.text << "\n";
  std::cout << (int)p.result << " " << p.seconds << "\n";
}
