// What Escape (and the phone's back key) means on the game's screens, which button the start keys
// press, and which button pauses a running round when the app loses the player's attention. Pure
// functions over the scene, so the mapping is tested without a window. The handler names are the
// game's, which is why this lives with the program and not in the engine.
#pragma once
#include <optional>
#include <string>
#include <string_view>

class Scene;

namespace backkey {

// Path of the first shown button (active in the scene) whose handler is `handler`.
std::optional<std::string> shownButton(const Scene& scene, std::string_view handler);

// The button that Escape presses: in a round, resume when the pause menu is up, else pause; in the
// menu, close the topmost open screen (a confirmation, settings, a level panel), else open the
// exit confirmation. Empty when nothing applies (a round still waiting for its go button).
std::optional<std::string> escapeTarget(const Scene& scene);

// The go button of a round waiting to start, which Space, Enter and the controller's A press;
// empty once the round runs, and in the menu.
std::optional<std::string> goTarget(const Scene& scene);

// The pause button of a round that is running and not yet paused; empty otherwise.
std::optional<std::string> pauseTarget(const Scene& scene);

}  // namespace backkey
