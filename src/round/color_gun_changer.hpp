// ColorGunChanger: a gun gate that gives the gun the gate's colour and arms it.
#pragma once
#include "platform/script.hpp"
#include "progress/progress_table.hpp"

class ColorGunChanger : public ScriptBase<ColorGunChanger> {
 public:
  OptString selectedColor;
  static inline std::optional<std::string>& gunColorName = ::progress::g_table.gunColorName;

  void OnTriggerEnter(ObjectRef other) override;
};
