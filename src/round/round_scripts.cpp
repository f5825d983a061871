#include "round/round_scripts.hpp"

void registerRoundScripts(ScriptRegistry& registry) {}
