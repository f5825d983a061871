// Every script type of the game, registered by name for the scene loader, and the autopilot's
// route section.
#pragma once
#include "platform/registry.hpp"

void registerGameScripts(ScriptRegistry& registry);
