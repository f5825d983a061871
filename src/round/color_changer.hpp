// ColorChanger: a colour gate that gives the ball the gate's colour.
#pragma once
#include "platform/script.hpp"
#include "progress/progress_table.hpp"

class ColorChanger : public ScriptBase<ColorChanger> {
 public:
  OptString selectedColor;
  static inline std::optional<std::string>& colorName = ::progress::g_table.colorName;

  void OnTriggerEnter(ObjectRef other) override;
};
