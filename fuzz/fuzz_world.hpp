// The small world that the loader fuzzers and the corpus regression suite share: script types that
// cover every field kind and both button forms, and an asset folder whose templates chain, loop,
// refer to themselves, nest too deep or are broken. Corpus inputs only mean something against it.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/script.hpp"

namespace fuzzworld {

// Touches the engine API that scene data can steer: copies, timed calls, moves, shows and hides.
struct Probe : ScriptBase<Probe> {
  int count = 0;
  float speed = 0.0f;
  float every = 0.0f;
  bool on = false;
  OptString label;
  MaterialRef look;
  ObjectRef target;
  ObjectRef spawn;
  int spawned = 0;

  void Start() override {
    // One copy per script: the copy inherits the guard, so copies do not multiply frame by frame.
    if (spawn.isSet() && spawned == 0) {
      ++spawned;
      Instantiate(spawn, {0.0f, 1.0f, 2.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
    if (every != 0.0f) InvokeRepeating("Tick", 0.0f, every);
  }
  void Update() override {
    if (target.isSet()) TranslateOwn(target, {0.0f, 0.0f, speed * DeltaTime()});
    if (on) SetActive(target, count % 2 == 0);  // unset target: the null-reference path
    if (label) SetText(target, *label);
  }
  // A timed call that sets up the next one and then fails, as a re-arming spawner might.
  void Tick() {
    count = count == 1000000 ? 0 : count + 1;
    if (!on) return;
    InvokeRepeating("Tick", 0.05f, 0.0f);
    SetActive(target, false);
  }
  void Press() {
    on = !on;
    if (look.isSet()) SetOwnMaterial(look);
  }
  void PressN(int n) { count = n; }
};

struct Holder : ScriptBase<Holder> {
  ObjectRef a;
  ObjectRef b;
  OptString note;
  void Update() override {
    if (note && *note == "parent") SetParent(a, b);
  }
  void Kill() { Destroy(a, 0.05f); }
};

inline void registerTypes(ScriptRegistry& reg) {
  reg.add<Probe>("Probe")
      .field("count", &Probe::count)
      .field("speed", &Probe::speed)
      .field("every", &Probe::every)
      .field("on", &Probe::on)
      .field("label", &Probe::label)
      .field("look", &Probe::look)
      .field("target", &Probe::target)
      .field("spawn", &Probe::spawn)
      .method("Press", &Probe::Press)
      .method("PressN", &Probe::PressN)
      .method("Tick", &Probe::Tick);
  reg.add<Holder>("Holder")
      .field("a", &Holder::a)
      .field("b", &Holder::b)
      .field("note", &Holder::note)
      .method("Kill", &Holder::Kill);
}

// Template name -> file text.
inline std::vector<std::pair<std::string, std::string>> templateFiles() {
  std::vector<std::pair<std::string, std::string>> t = {
      {"star", R"({"name":"Star","tag":"Star","renderer":{"mesh":"star","material":"Gold","spin":true},
                  "collider":{"shape":"sphere","radius":0.5,"trigger":true},"sound":{"clip":"star","onEnterOfTag":"Player"},
                  "scripts":[{"type":"Probe","fields":{"count":1,"target":"./Glow"}}],
                  "children":[{"name":"Glow","renderer":{"mesh":"burst","alpha":0.5}}]})"},
      {"gate", R"({"name":"Gate","ui":{"size":[100,100],"button":{"target":".","handler":"PressN","arg":3}},
                  "scripts":[{"type":"Probe","fields":{"spawn":{"template":"effect"}}}]})"},
      {"effect", R"({"name":"Effect","scripts":[{"type":"Holder","fields":{"a":".","note":"parent"}}]})"},
      {"wall",
       R"({"template":"star","name":"Wall","scale":[2,1,1],"scripts":[{"type":"Probe","fields":{"speed":2.5}}]})"},
      {"block", R"({"template":"wall","children":[{"name":"Top","template":"effect"}]})"},
      {"self", R"({"template":"self"})"},
      {"loop-a", R"({"template":"loop_b"})"},
      {"loop_b", R"({"template":"loop-a"})"},
      {"refself", R"({"name":"R","scripts":[{"type":"Holder","fields":{"a":{"template":"refself"}}}]})"},
      {"broken", R"({"name": )"},
      {"list", R"([1, 2, 3])"},
      {"badfield", R"({"scripts":[{"type":"Probe","fields":{"count":"many"}}]})"},
      {"nul", "{\"name\":\"a\\u0000b\"}"},
      // Parameters: filled into names, tags, materials and fields, passed on through a chain and
      // through a template reference; and declarations that are faulty.
      {"painted",
       R"({"params":{"colour":{"type":"colour"},"speed":{"type":"number","default":2},"n":{"type":"integer","default":1},
                      "label":{"type":"string","default":"x{y}"}},
                      "name":"{Colour}Painted{n}","tag":"{Colour}","renderer":{"mesh":"box","material":"{colour}Gate"},
                      "scripts":[{"type":"Probe","fields":{"speed":"{speed}","count":"{n}","label":"{label}-{colour}"}}]})"},
      {"sender",
       R"({"template":"painted","params":{"colour":{"type":"colour","default":"red"},"every":{"type":"number"}},
                     "colour":"{colour}","scripts":[{"type":"Probe","fields":{"every":"{every}",
                     "spawn":{"template":"painted","colour":"{colour}","n":3}}}]})"},
      {"badparams", R"({"params":{"position":{"type":"number"},"x":{"type":"vector"},"y":7},"tag":"{missing}{Y}"})"},
      // Scripts the instance merge must cope with before the build step reports them.
      {"oddscripts", R"({"name":"Odd","scripts":[{"type":5},7,{"type":"Probe","fields":3},{"type":"Holder"}]})"},
  };
  // A chain of templates each extending the next: deeper than the loader allows.
  for (int i = 0; i < 70; ++i)
    t.emplace_back("chain" + std::to_string(i), "{\"template\":\"chain" + std::to_string(i + 1) + "\"}");
  t.emplace_back("chain70", "{\"name\":\"End\"}");
  // One template whose children nest deeper than the loader allows.
  std::string deep = "{\"name\":\"d\"}";
  for (int i = 0; i < 70; ++i) deep = "{\"name\":\"d\",\"children\":[" + deep + "]}";
  t.emplace_back("deep", deep);
  return t;
}

// Writes the templates under a fresh folder in /tmp and returns it (the asset root).
inline std::filesystem::path makeAssetRoot() {
  char dir[] = "/tmp/starlane-fuzz-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::filesystem::path root = dir;
  std::filesystem::create_directories(root / "templates");
  for (const auto& [name, text] : templateFiles()) std::ofstream(root / "templates" / (name + ".json")) << text;
  return root;
}

// Runs a few frames of a loaded scene and presses every button, so that what the loader accepted
// is also something the engine can run.
inline void play(const ScriptRegistry& reg, std::unique_ptr<Scene> scene) {
  Log log;
  log.setEcho(false);
  Engine engine(reg, log);
  engine.setScene(std::move(scene));
  engine.frame(1.0f / 60.0f);
  std::vector<std::string> buttons;
  for (ObjectRef r : engine.scene().order())
    if (const Object* o = engine.scene().get(r); o && o->ui && o->ui->hasButton)
      buttons.push_back(engine.scene().pathOf(r));
  for (const auto& b : buttons) engine.pressButton(b);
  engine.pressAt({270.0f, 480.0f});
  engine.frame(1.0f / 60.0f);
  engine.frame(0.1f);
}

}  // namespace fuzzworld
