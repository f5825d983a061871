#include "menu/store_notice.hpp"

#include "platform/script_host.hpp"

// Every frame from the store itself: a save that fails or recovers during the menu shows at once.
void StoreNotice::Update() {
  const std::string& notice = eng().store().notice();
  SetActive(panel, !notice.empty());
  if (!notice.empty()) SetText(label, notice);
}
