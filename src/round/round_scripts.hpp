// Registers the round scene's script types with the script registry.
#pragma once
#include "platform/registry.hpp"

void registerRoundScripts(ScriptRegistry& registry);
