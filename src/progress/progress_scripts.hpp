// Registers the progress scripts (GameData) with the script registry.
#pragma once
#include "platform/registry.hpp"

void registerProgressScripts(ScriptRegistry& registry);
