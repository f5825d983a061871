#include "app/back_key.hpp"

#include "platform/scene.hpp"

namespace backkey {

std::optional<std::string> shownButton(const Scene& scene, std::string_view handler) {
  for (ObjectRef r : scene.order()) {
    const Object* o = scene.get(r);
    if (!o || !o->ui || !o->ui->hasButton || o->ui->buttonHandler != handler) continue;
    if (!scene.activeInHierarchy(r)) continue;
    return scene.pathOf(r);
  }
  return std::nullopt;
}

std::optional<std::string> escapeTarget(const Scene& scene) {
  // Topmost first: an open dialog closes before the screen under it. Round and menu handlers
  // never share a scene, so one list serves both.
  static constexpr std::string_view kOrder[] = {
      "ResumeButton",       // round: the pause menu is up
      "PauseButton",        // round: running
      "FalseGameButton",    // menu: cancel the exit confirmation
      "Close",              // menu: cancel a confirmation opened from the settings (erase progress)
      "ExitButtonSetting",  // menu: close the settings panel
      "BackButton",         // menu: leave a level panel
      "ExitGameButton",     // menu: ask whether to quit
  };
  for (std::string_view handler : kOrder)
    if (auto path = shownButton(scene, handler)) return path;
  return std::nullopt;
}

std::optional<std::string> goTarget(const Scene& scene) { return shownButton(scene, "GOButton"); }

std::optional<std::string> pauseTarget(const Scene& scene) {
  if (shownButton(scene, "ResumeButton")) return std::nullopt;  // already paused
  return shownButton(scene, "PauseButton");
}

}  // namespace backkey
