#include "menu/store_notice.hpp"

#include "platform/script_host.hpp"

// Every frame from the store itself: a save that fails or recovers during the menu shows at once.
void StoreNotice::Update() {
  const std::string& notice = eng().store().notice();
  SetActive(panel, !notice.empty());
  if (notice.empty()) return;
  if (notice != shownFrom_ || eng().language() != shownIn_) {
    shownFrom_ = notice;
    shownIn_ = eng().language();
    shown_ = eng().translate(notice);
  }
  SetText(label, shown_);
}
