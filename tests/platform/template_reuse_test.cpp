// Copies of a template reuse removed objects and scripts: each copy must behave exactly like a
// fresh one (fields from the template, Start once, references remapped, old handles dead), and
// once the free lists are warm, copying and removing allocates nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "support/alloc_counter.hpp"

#include "platform/engine.hpp"
#include "platform/registry.hpp"

namespace {

// Strings here are longer than the in-place buffer of std::string, so copying them into a fresh
// script would allocate.
constexpr const char* kLabel = "a label well past fifteen characters";
constexpr const char* kPaint = "a material name past fifteen characters";

struct Shot : ScriptBase<Shot> {
  OptString label;
  MaterialRef paint;
  ObjectRef kid;
  int power = 0;
  // Run-time state a copy must not inherit from an earlier copy.
  int starts = 0;
  int updates = 0;
  std::vector<int> trail;
  void Start() override {
    ++starts;
    trail.push_back(power);
  }
  void Update() override { trail.push_back(++updates); }
};

struct Tail : ScriptBase<Tail> {
  int starts = 0;
  std::vector<float> samples;
  void Start() override { ++starts; }
  void Update() override { samples.push_back(1.0f); }
};

struct TemplateReuse : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<Engine> engine;
  ObjectRef tpl;
  ObjectRef tplKid;

  void SetUp() override {
    log.setEcho(false);
    STARLANE_SCRIPT(reg, Shot)
        .STARLANE_FIELD(Shot, label)
        .STARLANE_FIELD(Shot, paint)
        .STARLANE_FIELD(Shot, kid)
        .STARLANE_FIELD(Shot, power);
    STARLANE_SCRIPT(reg, Tail);
    engine = std::make_unique<Engine>(reg, log);
    engine->setScene(std::make_unique<Scene>());
    Scene& s = engine->scene();
    tpl = s.create("Shot");
    tplKid = s.create("Kid with a long enough name", tpl);
    Object& t = *s.get(tpl);
    t.isTemplate = true;
    t.tag = "a tag longer than fifteen chars";
    t.renderer = RendererComp{Mesh::Sphere, kPaint, 1.0f, false};
    t.collider = ColliderComp{};
    t.collider->layer = "a collider layer past fifteen";
    auto shot = std::make_unique<Shot>();
    shot->type = reg.find("Shot");
    shot->label = kLabel;
    shot->paint.name = kPaint;
    shot->kid = tplKid;
    shot->power = 7;
    t.scripts.push_back(std::move(shot));
    auto tail = std::make_unique<Tail>();
    tail->type = reg.find("Tail");
    s.get(tplKid)->scripts.push_back(std::move(tail));
    s.changedStructure();
  }

  // One life of a copy: made, two frames played, spoilt, removed.
  ObjectRef cycle(int i, ObjectRef& kidOut) {
    ObjectRef copy = engine->instantiate(tpl, {float(i), 0, 0}, glm::quat(1, 0, 0, 0));
    engine->frame(1 / 60.f);
    engine->frame(1 / 60.f);
    kidOut = engine->scene().get(copy)->children[0];
    return copy;
  }
};

TEST_F(TemplateReuse, EveryCopyOfAReusedObjectBehavesLikeAFreshOne) {
  Scene& s = engine->scene();
  ObjectRef originalKid;
  const ObjectRef original = cycle(-1, originalKid);
  s.setActive(original, false);
  ObjectRef oldCopy, oldKid;
  for (int i = 0; i < 6; ++i) {
    ObjectRef kid;
    ObjectRef copy = cycle(i, kid);
    SCOPED_TRACE(i);
    EXPECT_FALSE(s.alive(oldCopy));
    EXPECT_FALSE(s.alive(oldKid));
    EXPECT_NE(copy, oldCopy);
    const Object& c = *s.get(copy);
    ASSERT_EQ(c.children.size(), 1u);
    ASSERT_EQ(c.scripts.size(), 1u);
    EXPECT_EQ(c.name, "Shot");
    EXPECT_EQ(c.tag, "a tag longer than fifteen chars");
    EXPECT_TRUE(c.activeSelf);
    EXPECT_FALSE(c.isTemplate);
    EXPECT_EQ(c.renderer->material, kPaint);
    EXPECT_EQ(c.collider->layer, "a collider layer past fifteen");
    EXPECT_FALSE(c.body.has_value());
    EXPECT_EQ(c.transform.position, glm::vec3(float(i), 0, 0));
    const auto& shot = static_cast<const Shot&>(*c.scripts[0]);
    EXPECT_EQ(shot.gameObject, copy);
    EXPECT_EQ(shot.kid, kid);  // remapped into the copy, not the template's child
    EXPECT_EQ(shot.label, kLabel);
    EXPECT_EQ(shot.paint.name, kPaint);
    EXPECT_EQ(shot.starts, 1);
    EXPECT_EQ(shot.updates, 2);
    EXPECT_EQ(shot.trail, (std::vector<int>{7, 1, 2}));
    const Object& k = *s.get(kid);
    EXPECT_EQ(k.name, "Kid with a long enough name");
    EXPECT_TRUE(k.children.empty());
    EXPECT_TRUE(k.activeSelf);
    ASSERT_EQ(k.scripts.size(), 1u);
    const auto& tail = static_cast<const Tail&>(*k.scripts[0]);
    EXPECT_EQ(tail.gameObject, kid);
    EXPECT_EQ(tail.starts, 1);
    EXPECT_EQ(tail.samples.size(), 2u);

    // A copy of a started object (kept hidden so that its state holds still) starts again.
    ObjectRef twin = engine->instantiate(original, {0, 5, 0}, glm::quat(1, 0, 0, 0));
    s.setActive(twin, true);
    engine->frame(1 / 60.f);
    const auto& twinShot = static_cast<const Shot&>(*s.get(twin)->scripts[0]);
    EXPECT_EQ(twinShot.starts, 2);  // the state copied from the started object, then a Start of its own
    EXPECT_EQ(twinShot.trail, (std::vector<int>{7, 1, 2, 7, 3}));
    EXPECT_EQ(twinShot.kid, s.get(twin)->children[0]);
    engine->destroy(twin, 0.0f);

    // Spoil the copy so that a reuse which forgot a field would show it.
    Object& m = *s.get(copy);
    m.tag = "spoilt";
    m.renderer->material = "spoilt";
    m.body = BodyComp{};
    s.get(kid)->activeSelf = false;
    s.create("Extra", copy);
    auto& ms = static_cast<Shot&>(*m.scripts[0]);
    ms.label.reset();
    ms.power = 99;
    engine->destroy(copy, 0.0f);
    engine->frame(1 / 60.f);
    oldCopy = copy;
    oldKid = kid;
  }
  // The template itself is untouched and never started.
  const auto& t = static_cast<const Shot&>(*s.get(tpl)->scripts[0]);
  EXPECT_EQ(t.starts, 0);
  EXPECT_EQ(t.power, 7);
  EXPECT_EQ(t.kid, tplKid);
  // A plain new object made from the free list starts empty.
  ObjectRef fresh = s.create("Fresh");
  const Object& f = *s.get(fresh);
  EXPECT_TRUE(f.tag.empty());
  EXPECT_TRUE(f.scripts.empty());
  EXPECT_TRUE(f.children.empty());
  EXPECT_FALSE(f.renderer.has_value() || f.collider.has_value() || f.body.has_value());
  EXPECT_FALSE(f.transform.parent.isSet());
  EXPECT_EQ(log.errorCount(), 0u);
}

TEST_F(TemplateReuse, CopyingAndRemovingAllocatesNothingOnceWarm) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  auto life = [&](int i) {
    ObjectRef kid;
    ObjectRef copy = cycle(i, kid);
    engine->destroy(copy, 0.0f);
    engine->frame(1 / 60.f);
    return copy;
  };
  for (int i = 0; i < 4; ++i) life(i);
  alloc_count::allocations = 0;
  alloc_count::counting = true;
  ObjectRef last;
  for (int i = 0; i < 50; ++i) last = life(i);
  alloc_count::counting = false;
  EXPECT_EQ(alloc_count::allocations, 0);
  EXPECT_FALSE(engine->scene().alive(last));
  EXPECT_EQ(engine->scene().liveCount(), 2u);  // the template and its child only
}

// Room reserved at a scene load serves the first copies too, and two reservations of sources
// shaped alike add up: all the copies they ask for can be alive at once without allocating.
TEST_F(TemplateReuse, ReservedCopiesAllocateNothingFromTheFirst) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  Scene& s = engine->scene();
  const ObjectRef twin = s.instantiate(tpl, {}, glm::quat(1, 0, 0, 0));
  s.get(twin)->isTemplate = true;
  engine->reserveCopies(tpl, 3);
  engine->reserveCopies(twin, 2);
  const size_t before = s.liveCount();
  std::vector<ObjectRef> copies;
  copies.reserve(5);
  alloc_count::allocations = 0;
  alloc_count::counting = true;
  for (int i = 0; i < 5; ++i)
    copies.push_back(engine->instantiate(i < 3 ? tpl : twin, {float(i), 0, 0}, glm::quat(1, 0, 0, 0)));
  for (ObjectRef c : copies) engine->destroy(c, 0.0f);
  s.flushRemovals();
  alloc_count::counting = false;
  EXPECT_EQ(alloc_count::allocations, 0);
  EXPECT_EQ(s.liveCount(), before);
  // Each copy is whole: its child and both scripts, the child reference remapped into it.
  const ObjectRef again = engine->instantiate(twin, {}, glm::quat(1, 0, 0, 0));
  const Object& c = *s.get(again);
  ASSERT_EQ(c.children.size(), 1u);
  EXPECT_EQ(static_cast<const Shot&>(*c.scripts[0]).kid, c.children[0]);
  EXPECT_EQ(s.get(c.children[0])->scripts.size(), 1u);
}

}  // namespace
