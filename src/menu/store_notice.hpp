// StoreNotice: shows the settings store's notice in the menu (progress set aside as damaged, not
// saved on this device, in use by another copy, no room), and hides the notice box when there is
// nothing to say.
#pragma once
#include <string>

#include "platform/script.hpp"
#include "platform/strings.hpp"

class StoreNotice : public ScriptBase<StoreNotice> {
 public:
  ObjectRef panel;
  ObjectRef label;

  void Update() override;

 private:
  // The notice as the store gave it and the language it was shown in: translated once, not every frame.
  std::string shownFrom_, shown_;
  i18n::Language shownIn_ = i18n::Language::English;
};
