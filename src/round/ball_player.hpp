// BallPlayer: the ball's colour, destruction, and its trigger contacts turned into progress.
#pragma once
#include "platform/script.hpp"
#include "progress/progress_table.hpp"

class BallPlayer : public ScriptBase<BallPlayer> {
 public:
  static inline bool& destroyed = ::progress::g_table.destroyed;
};
