#include "progress/progress_scripts.hpp"

void registerProgressScripts(ScriptRegistry& registry) {}
