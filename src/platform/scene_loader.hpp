// The strict JSON scene loader and the build list. Every rejection is a LoadError that names the
// file, the object and the JSON path of what could not be used.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/asset_reader.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"

// Reads build.json: {"scenes": ["scenes/menu.json", ...]} in build-index order. The forms taking
// a folder read plain files under it.
std::vector<std::string> readBuildList(const AssetReader& assets);
std::vector<std::string> readBuildList(const std::filesystem::path& assetRoot);
// Parses build list text (for tests and fuzzing); `file` names it in errors.
std::vector<std::string> parseBuildList(const std::string& text, const std::string& file);

// What earlier loads made of the template files: each file parsed, and each template filled in
// with a set of parameter values. A load reads every template file it uses again and takes what
// was made from one only while its text is unchanged. An engine keeps one for all its scenes.
class TemplateCache {
 public:
  TemplateCache();
  ~TemplateCache();
  TemplateCache(TemplateCache&&) noexcept;
  TemplateCache& operator=(TemplateCache&&) noexcept;
  struct Store;

 private:
  std::unique_ptr<Store> store_;
  friend std::unique_ptr<Scene> loadSceneText(const ScriptRegistry&, const AssetReader&, const std::string&,
                                              const std::string&, TemplateCache&);
};

// Loads a scene file given relative to the asset root. Templates come from templates/.
std::unique_ptr<Scene> loadSceneFile(const ScriptRegistry& registry, const AssetReader& assets,
                                     const std::string& relPath, TemplateCache& cache);
std::unique_ptr<Scene> loadSceneFile(const ScriptRegistry& registry, const AssetReader& assets,
                                     const std::string& relPath);
std::unique_ptr<Scene> loadSceneFile(const ScriptRegistry& registry, const std::filesystem::path& assetRoot,
                                     const std::string& relPath);
// Loads scene text (for tests and fuzzing); `file` names it in errors.
std::unique_ptr<Scene> loadSceneText(const ScriptRegistry& registry, const AssetReader& assets, const std::string& text,
                                     const std::string& file, TemplateCache& cache);
std::unique_ptr<Scene> loadSceneText(const ScriptRegistry& registry, const AssetReader& assets, const std::string& text,
                                     const std::string& file);
std::unique_ptr<Scene> loadSceneText(const ScriptRegistry& registry, const std::filesystem::path& assetRoot,
                                     const std::string& text, const std::string& file);

// A relative asset path that stays inside the asset folder: no "..", no root, no drive.
bool isSafeRelativePath(const std::string& p);
// A template name: letters, digits, '_' and '-' only.
bool isSafeName(const std::string& n);
