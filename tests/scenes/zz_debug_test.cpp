#include <gtest/gtest.h>
#include <iostream>
#include "round_play.hpp"
#include "progress/progress_store.hpp"
TEST(Debug, Ammo) {
  progress::resetForTests();
  scenetest::ScratchDir dir;
  auto opt = scenetest::roundOptions(2, 1, dir.path); if (getenv("DBG_ASSETS")) opt.assetRoot = getenv("DBG_ASSETS"); Game game(opt);
  std::string err;
  ASSERT_TRUE(game.start(err)) << err;
  game.log().setEcho(false);
  auto p = scenetest::playToEnd(game, 700, [](Engine& e) {
    const Scene& s = e.scene();
    int ammo = 0; float az = -1;
    ObjectRef ball;
    for (ObjectRef r : s.order()) { const Object* o = s.get(r); if (!o) continue; if (o->name == "Ammo" && s.activeInHierarchy(r)) { ++ammo; az = std::max(az, s.world(r).position.z);} if (o->tag=="Player") ball=r; }
    bool t = s.findPath("BlueTarget2").isSet();
    float bz = s.alive(ball) ? s.world(ball).position.z : -1;
    bool gun = s.findPath("Ball/Gun").isSet() && s.activeInHierarchy(s.findPath("Ball/Gun"));
    for (ObjectRef r : s.order()) { const Object* o = s.get(r); if (o && o->name=="Ammo" && s.activeInHierarchy(r) && bz>39 && bz<40) { auto w=s.world(r); std::cout << "  ammo " << w.position.x << "," << w.position.y << "," << w.position.z << " rot " << w.rotation.w << "," << w.rotation.y << "\n"; } }
    if (bz > 39 && bz < 40) std::cout << e.frameCount() << " ball " << bz << " gun " << gun << " fire " << e.input().buttonHeld("Fire") << " ammo " << ammo << " far " << az << " target " << t << "\n";
  });
  for (auto& en : game.log().entries()) std::cout << en.text << "\n";
  std::cout << (int)p.result << " " << p.seconds << "\n";
}
