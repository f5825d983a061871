// PanelSwitch: a button target that shows or hides one configured panel, for menu screens that the
// controller has no handler for (the erase-progress confirmation).
#pragma once
#include "platform/script.hpp"

class PanelSwitch : public ScriptBase<PanelSwitch> {
 public:
  ObjectRef panel;

  void Open() { SetActive(panel, true); }
  void Close() { SetActive(panel, false); }
};
