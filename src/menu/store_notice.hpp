// StoreNotice: shows the settings store's notice in the menu (progress set aside as damaged, not
// saved on this device, in use by another copy, no room), and hides the notice box when there is
// nothing to say.
#pragma once
#include "platform/script.hpp"

class StoreNotice : public ScriptBase<StoreNotice> {
 public:
  ObjectRef panel;
  ObjectRef label;

  void Update() override;
};
