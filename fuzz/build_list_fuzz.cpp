// Feeds arbitrary bytes to the build list parser. A list either fails with a LoadError naming the
// file or yields paths that all stay inside the assets folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const std::string& p : parseBuildList(text, "build.json")) {
      if (!isSafeRelativePath(p)) std::abort();
      // Checked the way the file system would see it, not by the loader's own rule.
      const std::filesystem::path n = (std::filesystem::path("assets") / p).lexically_normal();
      if (n.empty() || *n.begin() != "assets" || n == "assets" || p.find('\0') != std::string::npos) std::abort();
    }
  } catch (const LoadError& e) {
    if (std::string(e.what()).rfind("build.json", 0) != 0) std::abort();
  }
  return 0;
}
