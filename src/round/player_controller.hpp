// PlayerController: drives the ball forward and by the input axes, and shows an armed gun.
#pragma once
#include "platform/script.hpp"
#include "progress/progress_table.hpp"

class PlayerController : public ScriptBase<PlayerController> {
 public:
  static inline bool& boolGun = ::progress::g_table.boolGun;
};
