// The store's notice in the real menu scene: hidden while the store has nothing to say, shown with
// the store's own words from the frame it has, for a copy that cannot save as for any other.
#include "backends/sqlite/store_opener.hpp"
#include "menu_fixture.hpp"
#include "support/temp_dir.hpp"

namespace menutest {
namespace {

constexpr const char* kNotice = "Canvas/StoreNotice";

class StoreNoticeScene : public MenuScene {
 protected:
  std::string noticeText() { return scene().get(at(std::string(kNotice) + "/Text"))->ui->text; }
};

// A store whose notice a test sets.
class TalkingStore : public MemoryStore {
 public:
  std::string text;
  const std::string& notice() const override { return text; }
};

TEST_F(StoreNoticeScene, HiddenUntilTheStoreHasSomethingToSayThenShownInItsWords) {
  TalkingStore store;
  open(&store);
  EXPECT_FALSE(shown(kNotice));
  store.text = "Device full: 122 changes not saved yet.";
  frame();
  EXPECT_TRUE(shown(kNotice));
  EXPECT_EQ(noticeText(), store.text);
  store.text.clear();
  frame();
  EXPECT_FALSE(shown(kNotice));
}

TEST_F(StoreNoticeScene, ASecondCopyOnTheFolderSaysSoInTheMenu) {
  const testsupport::TempDir dir;
  Log quiet;
  quiet.setEcho(false);
  StoreOpenResult first = openProgressStore(dir.path, quiet);
  StoreOpenResult second = openProgressStore(dir.path, quiet);
  ASSERT_FALSE(second.persistent);
  open(second.store.get());
  EXPECT_TRUE(shown(kNotice));
  EXPECT_NE(noticeText().find("in use by another copy"), std::string::npos) << noticeText();
  engine->setStore(&memory);
}

TEST_F(StoreNoticeScene, AWorkingStoreShowsNothing) {
  const testsupport::TempDir dir;
  Log quiet;
  quiet.setEcho(false);
  StoreOpenResult opened = openProgressStore(dir.path, quiet);
  open(opened.store.get());
  EXPECT_FALSE(shown(kNotice));
  engine->setStore(&memory);
}

}  // namespace
}  // namespace menutest
