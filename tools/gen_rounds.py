#!/usr/bin/env python3
"""Builds the 30 round scenes (assets/scenes/round_L_R.json) and the build list from the course
data in tools/rounds/ (one file per level) with the course library in tools/course/. Run from
anywhere: python3 tools/gen_rounds.py [--assets DIR]. The output is committed, and CI checks that
it matches (scripts/check-assets).

Every course runs along +z from the ball at z 0. A round is laid out with a cursor: each section
takes the course from the cursor on, places its pieces and adds the autopilot waypoints that
play it, then moves the cursor past itself. Moving hazards (traffic, spinners, ferries) are placed
from the ball's arrival time, which is known because the ball drives forward at a constant speed:
the route then picks the side-to-side position with the most clearance, or a spinner's starting
angle is chosen so that its bar is away from the route when the ball comes by.

Pieces are template instances with parameters ({"template": "wall_block", "colour": "red", ...}):
the templates in assets/templates/ say where each value goes, so a scene states it once.
"""
import argparse
import os
import sys

import course_look
from course import ROUNDS, Course, CourseError, jsonfmt
import rounds.level1  # noqa: F401  (each level file registers its rounds)
import rounds.level2  # noqa: F401
import rounds.level3  # noqa: F401

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")


def generate(only=None, assets=ASSETS):
    os.makedirs(os.path.join(assets, "scenes"), exist_ok=True)
    # Every course is laid out before anything is written, so a faulty course leaves the assets as
    # they were.
    docs = []
    for (level, number), (title, fn) in sorted(ROUNDS.items()):
        if only and (level, number) not in only:
            continue
        c = Course(level, number)
        fn(c)
        doc = course_look.dress(c.to_json(title), level, number)
        docs.append(((level, number), doc))
        print("round %d-%d: finish at z %.0f, %.1f s, %d objects" % (level, number, c.finish_z, c.finish_z / c.speed, len(doc["objects"])))
    for (level, number), doc in docs:
        path = os.path.join(assets, "scenes", "round_%d_%d.json" % (level, number))
        jsonfmt.write(path, doc)


def write_build_list(assets=ASSETS):
    scenes = ["scenes/menu.json"]
    for level in (1, 2, 3):
        for number in range(1, 11):
            have = (level, number) in ROUNDS
            scenes.append("scenes/round_%d_%d.json" % (level, number) if have else "scenes/test_round.json")
    doc = {"comment": "Scenes in build-index order: 0 the menu, 1 to 30 the rounds in round-number order.",
           "scenes": scenes}
    jsonfmt.write(os.path.join(assets, "build.json"), doc, step=2)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--assets", default=ASSETS, help="the assets folder to write into (default: the project's)")
    args = parser.parse_args()
    try:
        generate(assets=args.assets)
    except CourseError as e:
        sys.exit("gen_rounds: " + str(e))
    write_build_list(args.assets)
