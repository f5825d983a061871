#!/usr/bin/env python3
"""Generates assets/scenes/menu.json, the menu scene, for a portrait phone.

Run it after every change and commit its output:  python3 tools/gen_menu.py
Layout units are 1/3 dp with y up; offsets are measured from each element's anchor. Everything fits a
1080x1800 box (a 360x600 dp safe area, the smallest the game is made for) and grows with larger
ones; the central blocks hang from the screen's middle so that taller screens share the room out
above and below them. Buttons are at least 144 units (48 dp) in both directions.
"""
import argparse
import os
import sys

from course import jsonfmt

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "scenes", "menu.json")

MANAGER = "MenuManager"
ERASE_SWITCH = "EraseConfirmSwitch"

# The round handlers in round-number order, spelled as the buttons bind them.
ROUND_HANDLERS = [
    "Level1Round1", "Leve1Round2", "Leve1Round3", "Leve1Round4", "Leve1Round5",
    "Leve1Round6", "Leve1Round7", "Leve1Round8", "Leve1Round9", "Leve1Round10",
    "Level2Round1", "Level2Round2", "Level2Round3", "Level2Round4", "Level2Round5",
    "Level2Round6", "Level2Round7", "Level2Round8", "Level2Round9", "Leve2Round10",
    "Level3Round1", "Level3Round2", "Level3Round3", "Level3Round4", "Level3Round5",
    "Level3Round6", "Level3Round7", "Level3Round8", "Level3Round9", "Level3Round10",
]

LEVELS = [
    # name, subtitle, card colour, round button colour, stars needed to open
    ("Level 1", "Stars, gates and walls", "#14b8a6", "#0f766e", 0),
    ("Level 2", "Guns, targets and traffic", "#f59e0b", "#b45309", 23),
    ("Level 3", "Spawners, sweepers, platforms", "#8b5cf6", "#6d28d9", 46),
]

INK = "#f8fafc"
MUTED = "#a5b0d3"
GOLD = "#ffd43b"
NIGHT = "#0f1630"
CARD = "#1c2548"
DANGER = "#e5484d"
GOOD = "#22c55e"
LOCKED_CARD = "#1a2142"
LOCKED_ROUND = "#151b35"


def rect(anchor=(0.5, 0.5), size=(100, 100), offset=(0, 0), pivot=None, stretch=False):
    if stretch:
        return {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}
    r = {"anchor": list(anchor), "size": list(size), "offset": list(offset)}
    if pivot is not None:
        r["pivot"] = list(pivot)
    return r


def obj(name, ui, children=None, active=True, scripts=None):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["ui"] = ui
    if scripts:
        o["scripts"] = scripts
    if children:
        o["children"] = children
    return o


def image(color, radius=0, icon=None, icon_color=None, icon_size=None):
    i = {"color": color, "radius": radius}
    if icon:
        i["icon"] = icon
        i["iconColor"] = icon_color or INK
        if icon_size:
            i["iconSize"] = icon_size
    return i


def text(t, size, color=INK, bold=False, align="center"):
    x = {"text": t, "size": size, "color": color}
    if bold:
        x["bold"] = True
    if align != "center":
        x["align"] = align
    return x


def button(handler, arg=None, target=MANAGER):
    b = {"target": target, "handler": handler}
    if arg is not None:
        b["arg"] = arg
    return b


def label(name, t, size, anchor=(0.5, 0.5), box=(900, 100), offset=(0, 0), pivot=None, **kw):
    return obj(name, dict(rect(anchor, box, offset, pivot), text=text(t, size, **kw)))


def icon(name, glyph, box, anchor=(0.5, 0.5), offset=(0, 0), color=INK, active=True, raycast=False):
    ui = dict(rect(anchor, box, offset), image=image("#00000000", 0, glyph, color))
    if raycast:
        ui["raycast"] = True
    return obj(name, ui, active=active)


def veil(name="Veil"):
    """A dim layer over the whole screen that takes hits, so nothing behind a dialog is pressed."""
    return obj(name, dict(rect(stretch=True), image=image("#03061ab8"), raycast=True))


def pill_button(name, caption, glyph, color, handler, anchor, offset, size=(460, 150), target=MANAGER, arg=None,
                active=True, caption_size=54):
    w, h = size
    # Icon at the left end, caption centred in the room to its right.
    left, right = h * 0.85, w - h * 0.25
    return obj(name, dict(rect(anchor, size, offset), image=image(color, h / 2), button=button(handler, arg, target)), [
        icon("Icon", glyph, (h * 0.45, h * 0.45), anchor=(0, 0.5), offset=(h * 0.5, 0)),
        label("Caption", caption, caption_size, box=(right - left, h), offset=((left + right - w) / 2, 0), bold=True),
    ], active=active)


def background():
    sparkles = []
    # Faint stars scattered over the night sky; purely decoration, they take no hits.
    for i, (x, y, s) in enumerate([(120, 1700, 90), (960, 1640, 70), (70, 1150, 60), (1010, 900, 100),
                                   (180, 420, 80), (900, 260, 60), (560, 120, 50), (470, 1540, 40)]):
        sparkles.append(obj("Sparkle%d" % (i + 1), dict(rect((0, 0), (s, s), (x, y)),
                                                        image=image("#00000000", 0, "star", "#ffffff14"))))
    return obj("Background", dict(rect(stretch=True), image=image(NIGHT)), sparkles)


def top_bar():
    pill = obj("StarTotal", dict(rect((1, 1), (330, 144), (-40, -40), pivot=(1, 1)), image=image(CARD, 72)), [
        icon("Icon", "star", (84, 84), anchor=(0, 0.5), offset=(70, 0), color=GOLD),
        obj("StarText", dict(rect((1, 0.5), (200, 110), (-30, 0), pivot=(1, 0.5)),
                             text=text("0", 72, GOLD, bold=True, align="right"))),
    ])
    return pill


def level_entry(index, name, subtitle, color, _button_color, needed):
    level = index + 1
    children = [
        obj("Badge", dict(rect((0, 0.5), (150, 150), (120, 0)), image=image("#ffffff33", 75)), [
            label("Number", str(level), 88, box=(150, 150), bold=True),
        ]),
        label("Title", name, 76, anchor=(0, 0.5), box=(560, 90), offset=(230, 38), pivot=(0, 0.5), bold=True,
              align="left"),
        # Clear of the arrow at the right end, whatever the language's words.
        label("Subtitle", subtitle, 44, anchor=(0, 0.5), box=(560, 70), offset=(230, -44), pivot=(0, 0.5),
              color="#ffffffd0", align="left"),
        icon("Go", "play", (70, 70), anchor=(1, 0.5), offset=(-80, 0)),
    ]
    if needed:
        # Drawn over the entry and taking hits: the entry cannot be pressed while it shows.
        children.append(obj("LockedIcon", dict(rect(stretch=True), image=image(LOCKED_CARD, 56), raycast=True), [
            obj("Badge", dict(rect((0, 0.5), (150, 150), (120, 0)), image=image("#ffffff14", 75, "lock", MUTED, 76))),
            label("Title", name, 76, anchor=(0, 0.5), box=(560, 90), offset=(230, 38), pivot=(0, 0.5), bold=True,
                  color=MUTED, align="left"),
            obj("NeedStar", dict(rect((0, 0.5), (52, 52), (256, -44)), image=image("#00000000", 0, "star", GOLD))),
            label("Need", "%d stars to open" % needed, 44, anchor=(0, 0.5), box=(560, 70), offset=(300, -44),
                  pivot=(0, 0.5), color=MUTED, align="left"),
        ]))
    return obj("Level%dEntry" % level, dict(rect((0.5, 0.5), (920, 260), (0, 170 - 310 * index)),
                                            image=image(color, 56), button=button("Level%dPanel" % level)),
               children)


def main_menu():
    return obj("MainMenu", dict(rect(stretch=True)), [
        icon("Emblem", "star", (150, 150), offset=(0, 660), color=GOLD),
        label("Title", "Starlane", 170, box=(1000, 200), offset=(0, 490), bold=True),
        label("Subtitle", "Roll the lane, catch the stars", 50, box=(1000, 80), offset=(0, 370), color=MUTED),
        *[level_entry(i, *lv) for i, lv in enumerate(LEVELS)],
        pill_button("SettingsButton", "Settings", "cog", CARD, "OpenButtonSetting", (0.5, 0), (-245, 180)),
        pill_button("ExitButton", "Exit", "power-off", CARD, "ExitGameButton", (0.5, 0), (245, 180)),
    ])


def round_button(level, rnd, color):
    n = 10 * (level - 1) + rnd
    col, row = (rnd - 1) % 2, (rnd - 1) // 2
    x = -250 if col == 0 else 250
    y = -190 - (row - 2) * 262
    children = [label("Number", str(rnd), 100, box=(300, 130), offset=(0, 26), bold=True)]
    for k in range(3):
        children.append(icon("Slot%d" % (k + 1), "star-o", (72, 72), anchor=(0.5, 0), offset=((k - 1) * 92, 56),
                             color="#ffffff59"))
    for k in range(3):
        # Hidden until the round has that many stars; the per-frame display shows them.
        children.append(icon("Star%d" % (k + 1), "star", (72, 72), anchor=(0.5, 0), offset=((k - 1) * 92, 56),
                             color=GOLD, active=False))
    if rnd > 1:
        # Shown until the round opens; it takes hits, so the button under it cannot be pressed.
        children.append(obj("LockedIcon", dict(rect(stretch=True), image=image(LOCKED_ROUND, 44), raycast=True), [
            icon("Lock", "lock", (90, 90), offset=(0, 25), color=MUTED),
            label("Number", str(rnd), 48, anchor=(0.5, 0), box=(200, 70), offset=(0, 50), color="#6b7599", bold=True),
        ]))
    return obj("Round%d" % rnd, dict(rect((0.5, 0.5), (460, 236), (x, y)), image=image(color, 44),
                                     button=button(ROUND_HANDLERS[n - 1], n)), children)


def level_panel(index, name, subtitle, card_color, button_color, needed):
    level = index + 1
    return obj("Level%dPanel" % level, dict(rect(stretch=True)), [
        label("Title", name, 110, box=(700, 140), offset=(0, 650), bold=True, color=card_color),
        label("Subtitle", subtitle, 50, box=(1000, 80), offset=(0, 535), color=MUTED),
        *[round_button(level, r, button_color) for r in range(1, 11)],
    ], active=False)


def dialog_card(size, children):
    return obj("Card", dict(rect((0.5, 0.5), size), image=image(CARD, 60)), children)


# The rows of the settings card, top to bottom: (object name, glyph, caption, preference key or None).
# A preference row's button steps its preference (PreferenceRow); the sound row keeps its own pair.
SETTING_ROWS = [
    ("Sound", "volume-up", "Sound", None),
    ("ColourAssist", "eye", "Colour symbols", "colourAssist"),
    ("LeftHanded", "hand-paper-o", "Left-handed", "leftHanded"),
    ("FloatingJoystick", "arrows", "Floating stick", "floatingJoystick"),
    ("ReducedMotion", "pause-circle", "Less motion", "reducedMotion"),
    ("Language", "globe", "Language", "language"),
]
SETTINGS_CARD = (980, 1700)
ROW_TOP = -290      # the first row's centre, from the card's top
ROW_STEP = 172      # 144-unit buttons with a gap between them
ROW_BUTTON_X = -175  # the button's centre, from the card's right edge
OFF = "#4b5575"


def setting_row_label(name, glyph, caption, y, width=470):
    return [
        icon(name + "Glyph", glyph, (76, 76), anchor=(0, 1), offset=(100, y), color=MUTED),
        label(name + "Label", caption, 50, anchor=(0, 1), box=(width, 100), offset=(160, y), pivot=(0, 0.5),
              bold=True, align="left"),
    ]


def switch_button(name, y):
    """One button for an on/off preference: a grey "Off" or a green "On" face, as the value is (the
    faces in value order, for the row's script)."""
    w, h = 270, 144
    faces = []
    for face, caption, glyph, color, active in (("OffLook", "Off", "times", OFF, True),
                                               ("OnLook", "On", "check", GOOD, False)):
        faces.append(obj(face, dict(rect(stretch=True), image=image(color, h / 2)), [
            icon("Icon", glyph, (h * 0.4, h * 0.4), anchor=(0, 0.5), offset=(h * 0.5, 0)),
            label("Caption", caption, 54, box=(w - h * 0.8, h), offset=(h * 0.3, 0), bold=True),
        ], active=active))
    return obj(name, dict(rect((1, 1), (w, h), (ROW_BUTTON_X, y)), button=button("Toggle", target=name + "Row")),
               faces)


# The language row's choices in the order of the preference's values: the system's language, then
# one per string table, each under its own name.
LANGUAGE_CHOICES = ["Device language", "English", "Deutsch", "Español"]
LANGUAGE_BUTTON_W = 480
ERASE_BUTTON_W = 380


def language_button(name, y):
    w, h = LANGUAGE_BUTTON_W, 144
    return obj(name, dict(rect((1, 1), (w, h), (-40 - w / 2, y)), image=image("#3b82f6", h / 2),
                          button=button("Toggle", target=name + "Row")), [
        dict(label("Choice%d" % i, text, 46, box=(w - 40, h), bold=True), **({} if i == 0 else {"active": False}))
        for i, text in enumerate(LANGUAGE_CHOICES)
    ])


def preference_row_objects():
    """The scripts behind the rows: one PreferenceRow per preference, found by the buttons by name."""
    out = []
    card = "Canvas/SettingsPanel/Card/"
    for name, _glyph, _caption, key in SETTING_ROWS:
        if key is None:
            continue
        fields = {"preference": key, "choices": card + name + "Button"}
        out.append({"name": name + "ButtonRow", "scripts": [{"type": "PreferenceRow", "fields": fields}]})
    return out


def settings_panel():
    rows = []
    for i, (name, glyph, caption, key) in enumerate(SETTING_ROWS):
        y = ROW_TOP - ROW_STEP * i
        rows += setting_row_label(name, glyph, caption, y, width=290 if key == "language" else 470)
        if key is None:
            # The "on" icon shows while the sound plays; pressing it switches the sound off, and back.
            rows += [
                pill_button("AudioOnIcon", "On", "volume-up", GOOD, "AudioOnButton", (1, 1), (ROW_BUTTON_X, y),
                            size=(270, 144)),
                pill_button("AudioOffIcon", "Off", "volume-off", OFF, "AudioOffButton", (1, 1), (ROW_BUTTON_X, y),
                            size=(270, 144), active=False),
            ]
        elif key == "language":
            rows.append(language_button(name + "Button", y))
        else:
            rows.append(switch_button(name + "Button", y))
    divider_y = ROW_TOP - ROW_STEP * len(SETTING_ROWS) + 60
    progress_y = divider_y - 110
    erase_confirm = obj("ErasePanel", dict(rect(stretch=True)), [
        veil(),
        dialog_card((860, 700), [
            icon("Glyph", "trash", (130, 130), anchor=(0.5, 1), offset=(0, -120), color=DANGER),
            label("Question", "Erase all progress?", 68, anchor=(0.5, 1), box=(800, 100), offset=(0, -260),
                  bold=True),
            label("Detail", "Every star and every open round", 44, anchor=(0.5, 1), box=(800, 70),
                  offset=(0, -350), color=MUTED),
            label("Detail2", "will be gone for good.", 44, anchor=(0.5, 1), box=(800, 70), offset=(0, -410),
                  color=MUTED),
            pill_button("ConfirmErase", "Erase", "check", DANGER, "DeleteFile", (0.5, 0), (-200, 110),
                        size=(360, 144)),
            pill_button("KeepProgress", "Keep", "times", "#4b5575", "Close", (0.5, 0), (200, 110),
                        size=(360, 144), target=ERASE_SWITCH),
        ]),
    ], active=False)
    return obj("SettingsPanel", dict(rect(stretch=True)), [
        veil(),
        dialog_card(SETTINGS_CARD, [
            icon("Glyph", "cog", (100, 100), anchor=(0.5, 1), offset=(-290, -130), color=MUTED),
            label("Title", "Settings", 90, anchor=(0.5, 1), box=(600, 120), offset=(50, -130), bold=True),
            *rows,
            obj("Divider", dict(rect((0.5, 1), (860, 4), (0, divider_y)), image=image("#ffffff1f", 2))),
            *setting_row_label("Progress", "trophy", "Progress", progress_y, width=390),
            pill_button("EraseButton", "Erase", "trash", DANGER, "Open", (1, 1), (-40 - ERASE_BUTTON_W / 2, progress_y),
                        size=(ERASE_BUTTON_W, 144), target=ERASE_SWITCH),
            pill_button("CloseSettings", "Done", "check", "#3b82f6", "ExitButtonSetting", (0.5, 0), (0, 110),
                        size=(420, 144)),
        ]),
        erase_confirm,
    ], active=False)


def exit_panel():
    return obj("ExitPanel", dict(rect(stretch=True)), [
        veil(),
        dialog_card((860, 600), [
            icon("Glyph", "power-off", (130, 130), anchor=(0.5, 1), offset=(0, -120), color=MUTED),
            label("Question", "Quit Starlane?", 76, anchor=(0.5, 1), box=(800, 110), offset=(0, -270), bold=True),
            pill_button("Tick", "Quit", "check", DANGER, "TickButtonSetting", (0.5, 0), (-200, 110),
                        size=(360, 144)),
            pill_button("Cancel", "Stay", "times", "#4b5575", "FalseGameButton", (0.5, 0), (200, 110),
                        size=(360, 144)),
        ]),
    ], active=False)


def store_notice():
    """A small box at the foot of the screen for what the player must know about saved progress
    (set aside as damaged, not saved on this device, in use by another copy, no room). Hidden until
    the StoreNotice script has something to say; it takes no hits."""
    return obj("StoreNotice", dict(rect((0.5, 0), (1020, 110), (0, 8), pivot=(0.5, 0)), image=image("#3a2a12", 36)), [
        icon("Glyph", "bolt", (56, 56), anchor=(0, 0.5), offset=(60, 0), color=GOLD),
        label("Text", "", 44, anchor=(0, 0.5), box=(880, 100), offset=(115, 0), pivot=(0, 0.5), color="#fde68a"),
    ], active=False)


def back_button():
    return obj("BackButton", dict(rect((0, 1), (144, 144), (40, -40), pivot=(0, 1)),
                                  image=image(CARD, 72, "arrow-left", INK, 68), button=button("BackButton")),
               active=False)


def manager_fields():
    c = "Canvas/"
    f = {
        "audioOnIcon": c + "SettingsPanel/Card/AudioOnIcon",
        "audioOffIcon": c + "SettingsPanel/Card/AudioOffIcon",
        "backButton": c + "BackButton",
        "mainMenu": c + "MainMenu",
        "level1Panel": c + "Level1Panel",
        "level2Panel": c + "Level2Panel",
        "level3Panel": c + "Level3Panel",
        "level2LockedIcon": c + "MainMenu/Level2Entry/LockedIcon",
        "level3LockedIcon": c + "MainMenu/Level3Entry/LockedIcon",
        "starText": c + "StarTotal/StarText",
        "settingPanel": c + "SettingsPanel",
        "ExitPanelGame": c + "ExitPanel",
    }
    for level in range(1, 4):
        for rnd in range(1, 11):
            base = "%sLevel%dPanel/Round%d/" % (c, level, rnd)
            for k in range(1, 4):
                f["level%dRound%dstar%d" % (level, rnd, k)] = base + "Star%d" % k
            if rnd > 1:
                f["level%dRound%dLockedIcon" % (level, rnd)] = base + "LockedIcon"
    return f


def scene():
    canvas = obj("Canvas", dict(rect(stretch=True)), [
        background(),
        main_menu(),
        *[level_panel(i, *lv) for i, lv in enumerate(LEVELS)],
        top_bar(),
        back_button(),
        store_notice(),
        settings_panel(),
        exit_panel(),
        # Over everything: a screen reached from another comes in from dark.
        obj("ScreenFade", dict(rect(stretch=True), image=image("#0b1020")),
            scripts=[{"type": "ScreenFade", "fields": {"duration": 0.25}}]),
    ])
    # Later siblings draw over earlier ones: the star total stays above the level panels, dialogs on top.
    return {
        "name": "menu",
        "comment": "Generated by tools/gen_menu.py; edit the generator, not this file.",
        "objects": [
            {"name": MANAGER, "scripts": [{"type": "MainMenuManager", "fields": manager_fields()}]},
            {"name": "StoreNoticeDisplay",
             "scripts": [{"type": "StoreNotice",
                          "fields": {"panel": "Canvas/StoreNotice", "label": "Canvas/StoreNotice/Text"}}]},
            {"name": ERASE_SWITCH,
             "scripts": [{"type": "PanelSwitch", "fields": {"panel": "Canvas/SettingsPanel/ErasePanel"}}]},
            *preference_row_objects(),
            canvas,
        ],
    }


def main():
    parser = argparse.ArgumentParser(description="Writes the menu scene.")
    parser.add_argument("--assets", help="the assets folder to write into (default: the project's)")
    args = parser.parse_args()
    out = os.path.join(args.assets, "scenes", "menu.json") if args.assets else OUT
    jsonfmt.write(out, scene())
    print("wrote %s (%d bytes)" % (os.path.relpath(out), os.path.getsize(out)), file=sys.stderr)


if __name__ == "__main__":
    main()
