// MovingBlock: drives its object along one named direction of its own axes at a constant speed.
#pragma once
#include "platform/script.hpp"

class MovingBlock : public ScriptBase<MovingBlock> {
 public:
  int forceSpeed = 0;
  OptString DirectionName;

  void Start() override;
  void Update() override;

 private:
  ObjectRef objectPlayer;
};
