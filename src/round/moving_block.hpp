// MovingBlock: drives its object along one named direction of its own axes at a constant speed.
#pragma once
#include "platform/script.hpp"

class MovingBlock : public ScriptBase<MovingBlock> {
 public:
  int forceSpeed = 0;

 private:
  ObjectRef objectPlayer;  // taken from the script's own object when it starts

 public:
  OptString DirectionName;

  void Start() override;
  void Update() override;
};
