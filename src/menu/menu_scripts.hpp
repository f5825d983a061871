// Registers the menu scene's script types with the script registry.
#pragma once
#include "platform/registry.hpp"

void registerMenuScripts(ScriptRegistry& registry);
