// Feeds arbitrary bytes to the scene loader as a scene file. Every rejection must be a LoadError
// that names the file; whatever loads must also run a few frames. Anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_world.hpp"
#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"

namespace {

struct World {
  ScriptRegistry reg;
  std::filesystem::path root;
  World() {
    fuzzworld::registerTypes(reg);
    root = fuzzworld::makeAssetRoot();
    if (root.empty()) std::abort();
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

World& world() {
  static World w;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<Scene> scene;
  try {
    scene = loadSceneText(w.reg, w.root, text, "fuzz.json");
  } catch (const LoadError& e) {
    const std::string msg = e.what();
    if (msg.rfind("fuzz.json", 0) != 0) std::abort();  // an error that does not say which file
    return 0;
  }
  fuzzworld::play(w.reg, std::move(scene));
  return 0;
}
