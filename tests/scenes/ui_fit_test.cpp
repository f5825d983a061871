// The real menu and round screens on phones, tablets and desktop windows of odd sizes: every shown
// button, widget and label lies inside the safe frame, and a press at a button's centre reaches that
// button (or a shown lock icon over it, and then nothing launches), while buttons behind an open
// dialog take no press at all. Then sizes in dp: every touch target at least 48 dp and every text
// at least 12 sp on the phones and tablets the game is made for, in portrait and in landscape.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>
#include <cstdlib>

#include "app/game_scripts.hpp"
#include "backends/gl/font_atlas.hpp"
#include "platform/engine.hpp"
#include "platform/store/memory_store.hpp"
#include "platform/ui/ui_layout.hpp"
#include "progress/progress_table.hpp"

namespace {

struct Device {
  const char* name;
  ui::Display display;
};

ui::Display desktop(float w, float h) { return ui::Display::window({w, h}); }
// A phone or tablet `w` x `h` dp at `dpi`, with a phone's status and gesture bars.
ui::Display phone(float wDp, float hDp, float dpi, ui::Insets safe = ui::kPhoneSafeArea) {
  ui::Display d;
  d.dpi = dpi;
  d.size = glm::round(glm::vec2(wDp, hDp) * d.pxPerDp());
  d.safeArea = safe;
  return d;
}

// Where every press is tried: desktop windows, portrait and landscape, and a tall phone.
const Device kScreens[] = {
    {"540x960 window", desktop(540, 960)},
    {"1080x1920 window", desktop(1080, 1920)},
    {"800x1000 window", desktop(800, 1000)},
    {"1280x720 window", desktop(1280, 720)},
    {"1080x2400 phone at 420 dpi", phone(1080.0f / 2.625f, 2400.0f / 2.625f, 420)},
};

// Where sizes are measured: the phones from 360 to 430 dp wide, a tablet, and landscape windows.
const Device kDevices[] = {
    {"360x640 dp phone", phone(360, 640, 480)},
    {"393x873 dp phone", phone(393, 873, 440)},
    {"430x932 dp phone", phone(430, 932, 480)},
    {"768x1024 dp tablet", phone(768, 1024, 320)},
    {"1024x768 dp tablet, landscape", phone(1024, 768, 320)},
    {"1280x720 window, landscape", desktop(1280, 720)},
    {"1920x1080 window at 96 dpi, landscape",
     [] {
       ui::Display d = desktop(1920, 1080);
       d.dpi = 96;
       return d;
     }()},
};

struct Screen {
  std::string name;
  std::vector<std::string> pressed;  // buttons pressed by path to get there
  std::vector<std::string> front;    // subtrees whose buttons and widgets must be reachable
  std::function<void()> extra;       // state set directly, then one frame
  bool leftHanded = false;           // the player's choice: joystick and Fire swapped
};

bool under(const std::string& path, const std::string& root) { return path == root || path.rfind(root + "/", 0) == 0; }
bool underAny(const std::string& path, const std::vector<std::string>& roots) {
  for (const auto& r : roots)
    if (under(path, r)) return true;
  return false;
}

class UiFit : public ::testing::Test {
 protected:
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<MemoryStore> memory;
  std::unique_ptr<Engine> engine;
  std::vector<std::string> presses;
  std::function<void(MemoryStore&)> seed;  // progress the store holds at each open

  void SetUp() override {
    log.setEcho(false);
    registerGameScripts(reg);
    engine = std::make_unique<Engine>(reg, log);
    engine->setAssetRoot(STARLANE_TEST_ASSETS);
    engine->loadBuildList();
    engine->loadStrings();
    engine->onButtonPressed = [this](const std::string& path) { presses.push_back(path); };
  }
  void TearDown() override { progress::resetForTests(); }

  Scene& scene() { return engine->scene(); }
  std::vector<Screen> roundScreens();

  // The layers over the whole screen (the menu's backdrop, the dialogs' veils): drawn over the bars too.
  bool isBackdrop(const ui::Item& it) {
    const std::string& n = scene().get(it.ref)->name;
    return n == "Background" || n == "Veil" || n == "PauseMenu" || n == "FinishMenu" || n == "GameOverMenu" ||
           n == "ScreenFade";
  }
  void expectRect(const ui::RectPx& r, const ui::RectPx& want, const std::string& what) {
    EXPECT_TRUE(glm::all(glm::lessThan(glm::abs(r.min - want.min), glm::vec2(0.5f))) &&
                glm::all(glm::lessThan(glm::abs(r.max - want.max), glm::vec2(0.5f))))
        << what << " is at (" << r.min.x << "," << r.min.y << ")-(" << r.max.x << "," << r.max.y << "), not ("
        << want.min.x << "," << want.min.y << ")-(" << want.max.x << "," << want.max.y << ")";
  }
  void frame() { engine->frame(1.0f / 60.0f); }

  // A fresh process at this screen: new progress, the scene loaded, its first frame, then the
  // presses that open the screen.
  void open(int buildIndex, const Screen& s, const ui::Display& d) {
    progress::resetForTests();
    memory = std::make_unique<MemoryStore>();
    if (seed) seed(*memory);
    engine->setStore(memory.get());
    engine->setScreenSize(d.size);
    engine->setDpi(d.dpi);
    engine->setSafeArea(d.safeArea);
    engine->preferences().leftHanded = s.leftHanded;
    engine->loadSceneNow(buildIndex);
    frame();
    for (const auto& p : s.pressed) {
      ASSERT_TRUE(engine->pressButton(p)) << p;
      frame();
    }
    if (s.extra) {
      s.extra();
      frame();
    }
    ASSERT_EQ(scene().buildIndex, buildIndex) << s.name << ": the presses that open it left the scene";
    presses.clear();
  }

  // Every check for one screen of a scene at every window size.
  void check(int buildIndex, const Screen& s) {
    for (const Device& dev : kScreens) {
      ui::Display px = dev.display;
      px.leftHanded = s.leftHanded;
      SCOPED_TRACE(::testing::Message() << s.name << " on the " << dev.name);
      open(buildIndex, s, px);
      if (HasFatalFailure()) return;
      const ui::RectPx safe = ui::frameFor(px).safe;
      std::vector<ui::Item> items;
      ui::layout(scene(), px, items);
      std::vector<std::string> frontButtons, behind;
      for (const ui::Item& it : items) {
        const UiElement& e = *scene().get(it.ref)->ui;
        const std::string path = scene().pathOf(it.ref);
        if (isBackdrop(it)) {
          expectRect(it.rect, ui::frameFor(px).column, path + ", a layer over the whole screen,");
        } else {
          const float tol = 0.5f;
          EXPECT_TRUE(it.rect.min.x >= safe.min.x - tol && it.rect.min.y >= safe.min.y - tol &&
                      it.rect.max.x <= safe.max.x + tol && it.rect.max.y <= safe.max.y + tol)
              << path << " lies outside the safe frame: (" << it.rect.min.x << "," << it.rect.min.y << ")-("
              << it.rect.max.x << "," << it.rect.max.y << ")";
        }
        const bool widget = e.joystick || !e.holdButton.empty();
        if (widget && underAny(path, s.front)) {
          EXPECT_EQ(ui::hitTest(scene(), px, it.rect.center()), it.ref) << path << " is covered";
        }
        if (widget && !underAny(path, s.front)) behind.push_back(path);
        if (e.hasButton) (underAny(path, s.front) ? frontButtons : behind).push_back(path);
      }
      EXPECT_FALSE(frontButtons.empty()) << "no buttons shown";
      for (const auto& b : behind) {
        const ObjectRef hit = ui::hitTest(scene(), px, centreOf(b, px));
        EXPECT_NE(hit, scene().findPath(b)) << b << " takes presses from behind the open screen";
      }
      for (const auto& b : frontButtons) pressCentre(buildIndex, s, px, b);
    }
  }

  glm::vec2 centreOf(const std::string& path, const ui::Display& px) {
    std::vector<ui::Item> items;
    ui::layout(scene(), px, items);
    const ObjectRef r = scene().findPath(path);
    for (const auto& it : items)
      if (it.ref == r) return it.rect.center();
    ADD_FAILURE() << path << " is not laid out";
    return {-1, -1};
  }

  // On a freshly opened screen (handlers change it), the press at the button's centre.
  void pressCentre(int buildIndex, const Screen& s, const ui::Display& px, const std::string& button) {
    open(buildIndex, s, px);
    if (HasFatalFailure()) return;
    const glm::vec2 c = centreOf(button, px);
    const ObjectRef hit = ui::hitTest(scene(), px, c);
    const std::string hitPath = hit.isSet() ? scene().pathOf(hit) : "nothing";
    const bool locked = hit.isSet() && scene().get(hit)->name == "LockedIcon" && under(hitPath, button);
    const size_t errors = log.errorCount();
    const bool taken = engine->pressAt(c);
    frame();
    if (locked) {
      EXPECT_FALSE(taken) << button << ": its lock icon lets the press through";
      EXPECT_TRUE(presses.empty()) << button << ": locked, yet " << presses.front() << " was pressed";
      EXPECT_EQ(scene().buildIndex, buildIndex) << button << ": locked, yet a scene was loaded";
    } else {
      EXPECT_EQ(hitPath, button) << "the centre of " << button << " hits something else";
      EXPECT_TRUE(taken) << button;
      EXPECT_EQ(presses, std::vector<std::string>{button});
    }
    EXPECT_EQ(log.errorCount(), errors) << button << ": " << (log.entries().empty() ? "" : log.entries().back().text);
  }
};

const std::vector<Screen>& menuScreens() {
  static const std::vector<Screen> screens = {
      {"main menu", {}, {"Canvas/MainMenu"}, {}},
      {"level 1", {"Canvas/MainMenu/Level1Entry"}, {"Canvas/Level1Panel", "Canvas/BackButton"}, {}},
      {"level 2", {"Canvas/MainMenu/Level2Entry"}, {"Canvas/Level2Panel", "Canvas/BackButton"}, {}},
      {"level 3", {"Canvas/MainMenu/Level3Entry"}, {"Canvas/Level3Panel", "Canvas/BackButton"}, {}},
      {"settings", {"Canvas/MainMenu/SettingsButton"}, {"Canvas/SettingsPanel/Card"}, {}},
      {"settings, sound off",
       {"Canvas/MainMenu/SettingsButton", "Canvas/SettingsPanel/Card/AudioOnIcon"},
       {"Canvas/SettingsPanel/Card"},
       {}},
      {"erase dialog",
       {"Canvas/MainMenu/SettingsButton", "Canvas/SettingsPanel/Card/EraseButton"},
       {"Canvas/SettingsPanel/ErasePanel"},
       {}},
      {"exit dialog", {"Canvas/MainMenu/ExitButton"}, {"Canvas/ExitPanel"}, {}},
  };
  return screens;
}

// Fresh progress: every lock but the first rounds' is shown and takes the press.
TEST_F(UiFit, MenuScreensWithEveryLockShown) {
  for (const Screen& s : menuScreens()) check(0, s);
}

// All progress: no locks, every round button launches.
TEST_F(UiFit, MenuScreensWithEverythingOpen) {
  seed = [](MemoryStore& m) {
    m.set("starnumber", 90);
    m.set("Level", 29);
  };
  for (const Screen& s : menuScreens()) check(0, s);
}

std::vector<Screen> UiFit::roundScreens() {
  return {
      {"ready", {}, {"HUD/GoButton", "HUD/Joystick"}, {}},
      {"playing", {"HUD/GoButton"}, {"HUD/PauseButton", "HUD/Joystick"}, {}},
      // The gun's Fire button shows once a gun is picked up.
      {"playing with a gun",
       {"HUD/GoButton"},
       {"HUD/PauseButton", "HUD/Joystick", "HUD/GunIcon"},
       [this] { scene().setActive(scene().findPath("HUD/GunIcon"), true); }},
      {"left-handed, with a gun",
       {"HUD/GoButton"},
       {"HUD/PauseButton", "HUD/Joystick", "HUD/GunIcon"},
       [this] { scene().setActive(scene().findPath("HUD/GunIcon"), true); },
       true},
      {"paused", {"HUD/GoButton", "HUD/PauseButton"}, {"HUD/PauseMenu"}, {}},
      // The end menus are checked once they have come in.
      {"finished",
       {"HUD/GoButton"},
       {"HUD/FinishMenu"},
       [this] {
         progress::table().finish = true;
         for (int i = 0; i < 60; ++i) frame();
       }},
      {"finished, the next round open",
       {"HUD/GoButton"},
       {"HUD/FinishMenu"},
       [this] {
         progress::Table& t = progress::table();
         t.finish = true;
         t.rounds[0].active = true;
         t.defineLevel = 30;
         t.starsNumber = 90;
         for (int i = 0; i < 60; ++i) frame();
       }},
      {"game over",
       {"HUD/GoButton"},
       {"HUD/GameOverMenu"},
       [this] {
         progress::table().gameOverBool = true;
         for (int i = 0; i < 60; ++i) frame();
       }},
  };
}

// The first round of each level; every round takes the same HUD.
constexpr int kRounds[] = {1, 11, 21};

TEST_F(UiFit, RoundScreensFromGoToTheEndMenus) {
  for (int buildIndex : kRounds) {
    SCOPED_TRACE(engine->buildList().at(buildIndex));
    for (const Screen& s : roundScreens()) check(buildIndex, s);
  }
}

// Sizes as a player's finger and eye meet them, through the same layout as the presses: each screen
// of the menu (every round open, so the round buttons are the targets) and of the rounds, on each
// device. Set STARLANE_DP_TABLE=1 to print the smallest target and text per device.
class UiDp : public UiFit {
 protected:
  text::FontFace regular, bold;
  std::unique_ptr<text::GlyphAtlas> regularAtlas, boldAtlas;

  void SetUp() override {
    UiFit::SetUp();
    std::string error;
    const std::string fonts = std::string(STARLANE_TEST_ASSETS) + "/fonts/";
    ASSERT_TRUE(regular.load(fonts + "DejaVuSans.ttf", error)) << error;
    ASSERT_TRUE(bold.load(fonts + "DejaVuSans-Bold.ttf", error)) << error;
    regularAtlas = text::GlyphAtlas::bake(regular, 64, text::textCharset(), error);
    boldAtlas = text::GlyphAtlas::bake(bold, 64, text::textCharset(), error);
    ASSERT_TRUE(regularAtlas && boldAtlas) << error;
  }

  struct Smallest {
    float dp = 1e9f;
    std::string what;
    void take(float v, const std::string& w) {
      if (v < dp) dp = v, what = w;
    }
  };

  // The size the renderer draws a label at: its own, or smaller where the text would not fit its box.
  float drawnPx(const UiElement& e, const ui::RectPx& r, float scale) {
    const text::FontFace& face = e.bold ? bold : regular;
    const text::GlyphAtlas& atlas = e.bold ? *boldAtlas : *regularAtlas;
    return text::fitSize(face, atlas, e.text, e.fontSize * scale, r.size().x * 0.96f, r.size().y);
  }

  // What is drawn in plain view (after the last full-screen layer) keeps off the touch targets there,
  // their own labels and badges apart: a label nudged onto a button takes part of its press area.
  void expectNothingDrawnOverTargets(const std::vector<ui::Item>& items, const Screen& s) {
    size_t first = 0;
    for (size_t i = 0; i < items.size(); ++i)
      if (isBackdrop(items[i])) first = i + 1;
    for (size_t t = first; t < items.size(); ++t) {
      const UiElement& te = *scene().get(items[t].ref)->ui;
      const std::string tp = scene().pathOf(items[t].ref);
      if (!(te.hasButton || te.joystick || !te.holdButton.empty()) || !underAny(tp, s.front)) continue;
      for (size_t x = first; x < items.size(); ++x) {
        const UiElement& xe = *scene().get(items[x].ref)->ui;
        const std::string xp = scene().pathOf(items[x].ref);
        // Plates and labels; bare icons are the backdrop's scattered decoration.
        const bool drawn = (xe.hasImage && xe.color.a > 0.0f) || (xe.hasText && !xe.text.empty());
        if (x == t || !drawn || under(xp, tp) || under(tp, xp)) continue;
        const ui::RectPx& a = items[t].rect;
        const ui::RectPx& b = items[x].rect;
        const float overlapX = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
        const float overlapY = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
        EXPECT_FALSE(overlapX > 0.5f && overlapY > 0.5f) << xp << " is drawn over " << tp;
      }
    }
  }

  void measure(int buildIndex, const Screen& s, const Device& dev, Smallest& target, Smallest& label) {
    SCOPED_TRACE(::testing::Message() << s.name << " on the " << dev.name);
    open(buildIndex, s, dev.display);
    if (HasFatalFailure()) return;
    ui::Display d = dev.display;
    d.leftHanded = s.leftHanded;
    const ui::Frame f = ui::frameFor(d);
    std::vector<ui::Item> items;
    ui::layout(scene(), d, items);
    expectNothingDrawnOverTargets(items, s);
    for (const ui::Item& it : items) {
      const UiElement& e = *scene().get(it.ref)->ui;
      const std::string path = scene().pathOf(it.ref);
      if ((e.hasButton || e.joystick || !e.holdButton.empty()) && underAny(path, s.front)) {
        const glm::vec2 size = it.rect.size() / f.pxPerDp;
        const float side = std::min(size.x, size.y);
        EXPECT_GE(side, 48.0f) << path << " is " << size.x << "x" << size.y << " dp";
        target.take(side, s.name + ": " + path);
      }
      if (e.hasText && !e.text.empty()) {
        const float px = drawnPx(e, it.rect, f.scale);
        const float sp = px / f.pxPerDp;
        EXPECT_GE(sp, 12.0f) << path << " (\"" << e.text << "\") is drawn at " << sp << " sp";
        label.take(sp, s.name + ": " + path);
        shrink.take(px / (e.fontSize * f.scale), s.name + ": " + path + " \"" + e.text + "\"");
      }
    }
    expectTextClearOfItsNeighbours(items);
  }

  // Where a label's letters are drawn, from the glyph boxes of the real font at the drawn size:
  // lines placed by the alignment, the cap-height block centred in the box, as the renderer does.
  ui::RectPx inkOf(const UiElement& e, const ui::RectPx& r, float scale) {
    const float px = drawnPx(e, r, scale);
    const text::FontFace& face = e.bold ? bold : regular;
    const text::GlyphAtlas& atlas = e.bold ? *boldAtlas : *regularAtlas;
    const float k = px / atlas.pixelSize();
    int lines = 1;
    (void)text::measureWidth(atlas, e.text, px, &lines);
    float baseline =
        r.center().y - (face.capHeight(px) + float(lines - 1) * face.lineHeight(px)) * 0.5f + face.capHeight(px);
    ui::RectPx ink{glm::vec2(1e9f), glm::vec2(-1e9f)};
    const std::string_view s = e.text;
    for (size_t start = 0; start <= s.size();) {
      const size_t end = std::min(s.find('\n', start), s.size());
      const std::string_view line = s.substr(start, end - start);
      const float w = text::measureWidth(atlas, line, px);
      float x = e.align == TextAlign::Left    ? r.min.x
                : e.align == TextAlign::Right ? r.max.x - w
                                              : r.center().x - w * 0.5f;
      for (size_t i = 0; i < line.size();) {
        const text::Glyph* g = atlas.find(text::nextCodepoint(line, i));
        if (!g) g = atlas.find('?');
        if (g->x1 > g->x0) {
          ink.min = glm::min(ink.min, glm::vec2(x + g->x0 * k, baseline + g->y0 * k));
          ink.max = glm::max(ink.max, glm::vec2(x + g->x1 * k, baseline + g->y1 * k));
        }
        x += g->advance * k;
      }
      baseline += face.lineHeight(px);
      start = end + 1;
    }
    return ink;
  }

  // A label's letters keep off the icons and the letters of the other labels beside it (its
  // siblings): a longer word in another language must not run into the arrow of its card.
  void expectTextClearOfItsNeighbours(const std::vector<ui::Item>& items) {
    const float scale = ui::frameFor(engine->display()).scale;
    for (const ui::Item& a : items) {
      const Object& ao = *scene().get(a.ref);
      if (!ao.ui->hasText || ao.ui->text.empty()) continue;
      const ui::RectPx ink = inkOf(*ao.ui, a.rect, scale);
      for (const ui::Item& b : items) {
        const Object& bo = *scene().get(b.ref);
        if (b.ref == a.ref || bo.transform.parent != ao.transform.parent) continue;
        const bool text = bo.ui->hasText && !bo.ui->text.empty();
        if (!text && bo.ui->icon.empty()) continue;
        const ui::RectPx other = text ? inkOf(*bo.ui, b.rect, scale) : b.rect;
        const float overlapX = std::min(ink.max.x, other.max.x) - std::max(ink.min.x, other.min.x);
        const float overlapY = std::min(ink.max.y, other.max.y) - std::max(ink.min.y, other.min.y);
        EXPECT_FALSE(overlapX > 0.5f && overlapY > 0.5f)
            << scene().pathOf(a.ref) << " (\"" << ao.ui->text << "\") runs into " << scene().pathOf(b.ref);
      }
    }
  }

  Smallest shrink;  // the drawn size of a label over its own size, the smallest seen

  void measureEverything(const Device& dev) {
    Smallest target, label;
    seed = [](MemoryStore& m) {
      m.set("starnumber", 90);
      m.set("Level", 29);
    };
    for (const Screen& s : menuScreens()) measure(0, s, dev, target, label);
    seed = nullptr;
    for (int buildIndex : kRounds)
      for (const Screen& s : roundScreens()) measure(buildIndex, s, dev, target, label);
    if (const char* t = std::getenv("STARLANE_DP_TABLE"); t && *t == '1')
      std::printf("%-40s target %5.1f dp (%s)  text %5.1f sp (%s)\n", dev.name, target.dp, target.what.c_str(),
                  label.dp, label.what.c_str());
  }
};

TEST_F(UiDp, EveryTouchTargetIsAtLeast48DpAndEveryTextAtLeast12Sp) {
  for (const Device& dev : kDevices) measureEverything(dev);
}

// Each language on the narrowest phone and a landscape window: every label at least 12 sp, clear
// of its neighbours, and shrunk to fit its box by at most a third, so a long word does not read
// smaller than the words around it. STARLANE_DP_TABLE=1 prints the most shrunk label.
TEST_F(UiDp, EveryLanguageFitsItsLabels) {
  for (int preference = 1; preference <= i18n::kLanguageCount; ++preference) {
    engine->setLanguagePreference(preference);
    const char* code = i18n::info(engine->language()).code;
    SCOPED_TRACE(code);
    for (const Device* dev : {&kDevices[0], &kDevices[5]}) {
      shrink = Smallest{};
      measureEverything(*dev);
      EXPECT_GE(shrink.dp, 0.67f) << shrink.what;
      if (const char* t = std::getenv("STARLANE_DP_TABLE"); t && *t == '1')
        std::printf("%s %-30s most shrunk %.2f (%s)\n", code, dev->name, shrink.dp, shrink.what.c_str());
    }
  }
}

// A store whose notice the test sets.
class TalkingStore : public MemoryStore {
 public:
  std::string text;
  const std::string& notice() const override { return text; }
};

// Each kind of notice the store gives, as it words them, in every language on the narrowest phone:
// translated (no English line left in German or Spanish), at least 12 sp and inside its box. (Two
// notices at once, a rare pair, share the box and are drawn smaller.)
TEST_F(UiDp, EveryStoreNoticeReadsInEveryLanguage) {
  const std::string notices[] = {
      "Progress cannot be saved on this device.",
      "Damaged save set aside; 1 saved value recovered.",
      "Damaged save set aside; 121 saved values recovered.",
      "Progress is in use by another copy of the game: not saving.",
      "Damaged save cannot be replaced: progress is not being saved.",
      "Damaged save set aside; your progress was saved afresh.",
      "Device full: 122 changes not saved yet.",
      "Progress cannot be saved right now: 4 changes waiting.",
      "Unreadable saved value for \"starnumber\": started afresh.",
  };
  const Device& dev = kDevices[0];
  const ui::Frame f = ui::frameFor(dev.display);
  for (int preference = 1; preference <= i18n::kLanguageCount; ++preference) {
    engine->setLanguagePreference(preference);
    const i18n::Language language = engine->language();
    for (const std::string& notice : notices) {
      SCOPED_TRACE(::testing::Message() << i18n::info(language).code << ": " << notice);
      open(0, menuScreens()[0], dev.display);
      if (HasFatalFailure()) return;
      TalkingStore talking;
      talking.text = notice;
      engine->setStore(&talking);
      frame();
      std::vector<ui::Item> items;
      ui::layout(scene(), dev.display, items);
      const ObjectRef label = scene().findPath("Canvas/StoreNotice/Text");
      const ui::Item* it = nullptr;
      for (const ui::Item& i : items)
        if (i.ref == label) it = &i;
      ASSERT_NE(it, nullptr) << "the notice is not shown";
      const UiElement& e = *scene().get(label)->ui;
      if (language != i18n::Language::English) {
        EXPECT_EQ(e.text.find(notice), std::string::npos) << "left in English";
      }
      EXPECT_NE(e.text, notice) << "not taken from the tables";
      const float sp = drawnPx(e, it->rect, f.scale) / f.pxPerDp;
      EXPECT_GE(sp, 12.0f) << "\"" << e.text << "\" is drawn at " << sp << " sp";
      const ui::RectPx ink = inkOf(e, it->rect, f.scale);
      EXPECT_TRUE(ink.min.x >= it->rect.min.x - 0.5f && ink.max.x <= it->rect.max.x + 0.5f &&
                  ink.min.y >= it->rect.min.y - 0.5f && ink.max.y <= it->rect.max.y + 0.5f)
          << e.text;
      engine->setStore(memory.get());
    }
  }
}

// The phone's bars: the layout keeps out of them, whatever they are, and only the full-screen
// layers reach into them.
TEST_F(UiDp, NothingButTheFullScreenLayersLiesInTheSafeAreas) {
  const ui::Insets cutOut{48, 24, 0, 0}, sides{24, 16, 32, 40};
  for (const ui::Insets& in : {ui::kPhoneSafeArea, cutOut, sides}) {
    const ui::Display d = phone(393, 873, 440, in);
    const ui::Frame f = ui::frameFor(d);
    EXPECT_NEAR(f.safe.min.y, in.top * 2.75f, 0.01f);
    EXPECT_NEAR(d.size.y - f.safe.max.y, in.bottom * 2.75f, 0.01f);
    EXPECT_NEAR(f.safe.min.x, in.left * 2.75f, 1.0f);
    EXPECT_NEAR(d.size.x - f.safe.max.x, in.right * 2.75f, 1.0f);
    for (const Screen& s : menuScreens()) {
      SCOPED_TRACE(::testing::Message() << s.name << " with " << in.top << "," << in.bottom << "," << in.left << ","
                                        << in.right);
      open(0, s, d);
      if (HasFatalFailure()) return;
      std::vector<ui::Item> items;
      ui::layout(scene(), d, items);
      for (const ui::Item& it : items) {
        const std::string path = scene().pathOf(it.ref);
        if (isBackdrop(it)) {
          expectRect(it.rect, f.column, path);
          continue;
        }
        EXPECT_TRUE(it.rect.min.x >= f.safe.min.x - 0.5f && it.rect.min.y >= f.safe.min.y - 0.5f &&
                    it.rect.max.x <= f.safe.max.x + 0.5f && it.rect.max.y <= f.safe.max.y + 0.5f)
            << path << " reaches into a bar";
      }
    }
  }
}

// A landscape window shows the portrait column in its middle, 3:4 at most, as tall as the window;
// the UI in it keeps the size the same column would give it in portrait.
TEST_F(UiDp, ALandscapeWindowShowsTheCentredPortraitColumn) {
  for (const Device& dev : kDevices) {
    const ui::Display& d = dev.display;
    if (d.size.x <= d.size.y) continue;
    SCOPED_TRACE(dev.name);
    const ui::Frame f = ui::frameFor(d);
    const glm::vec2 col = f.column.size();
    EXPECT_EQ(col.y, d.size.y) << "the 3D view keeps the window's height";
    EXPECT_NEAR(col.x, f.safe.size().y * ui::kColumnAspect, 1.0f);
    EXPECT_NEAR(f.column.center().x, d.size.x * 0.5f, 1.0f) << "centred";
    // The same column as a portrait window of its own: the same scale.
    ui::Display portrait = d;
    portrait.size = {col.x, d.size.y};
    EXPECT_NEAR(ui::frameFor(portrait).scale, f.scale, 1e-4f);
    // Every element of the round, and the pause button in particular, stays in the column.
    Screen playing{"playing", {"HUD/GoButton"}, {"HUD/PauseButton", "HUD/Joystick"}, {}};
    open(1, playing, d);
    if (HasFatalFailure()) return;
    std::vector<ui::Item> items;
    ui::layout(scene(), d, items);
    for (const ui::Item& it : items) {
      EXPECT_GE(it.rect.min.x, f.column.min.x - 0.5f) << scene().pathOf(it.ref);
      EXPECT_LE(it.rect.max.x, f.column.max.x + 0.5f) << scene().pathOf(it.ref);
    }
    const glm::vec2 pause = [&] {
      for (const ui::Item& it : items)
        if (scene().pathOf(it.ref) == "HUD/PauseButton") return it.rect.size();
      return glm::vec2(0.0f);
    }();
    EXPECT_GE(pause.x / f.pxPerDp, 48.0f);
  }
}

}  // namespace
