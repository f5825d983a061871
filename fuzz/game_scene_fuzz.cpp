// Feeds arbitrary bytes to the scene loader against the game's own script types and the real
// templates in assets/templates, then runs a few frames of whatever loads. Seeded from the
// shipped scenes and templates, so mutations stay close to real content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/game_scripts.hpp"
#include "fuzz_world.hpp"
#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"

namespace {

const ScriptRegistry& gameRegistry() {
  static ScriptRegistry reg = [] {
    ScriptRegistry r;
    registerGameScripts(r);
    return r;
  }();
  return reg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<Scene> scene;
  try {
    scene = loadSceneText(gameRegistry(), STARLANE_FUZZ_ASSETS, text, "fuzz.json");
  } catch (const LoadError& e) {
    if (std::string(e.what()).rfind("fuzz.json", 0) != 0) std::abort();
    return 0;
  }
  fuzzworld::play(gameRegistry(), std::move(scene));
  return 0;
}
