// Every script type of the game, registered by name for the scene loader.
#pragma once
#include "platform/registry.hpp"

void registerGameScripts(ScriptRegistry& registry);
