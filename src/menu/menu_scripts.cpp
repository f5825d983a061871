#include "menu/menu_scripts.hpp"

void registerMenuScripts(ScriptRegistry& registry) {}
