// GameData: button targets that save and load the star total alone, outside the full progress
// mapping. It has no fields and does nothing when it starts or per frame.
#pragma once
#include "platform/script.hpp"

class GameData : public ScriptBase<GameData> {
 public:
  // Writes "starnumber" and nothing else.
  void SaveData();
  // Reads "starnumber" (a missing key gives 0, unlike the full load) and logs the load.
  void LoadData();
};
