#!/usr/bin/env python3
"""Builds the 30 round scenes (assets/scenes/round_L_R.json) and the build list from short course
descriptions. Run from anywhere: python3 tools/gen_rounds.py. The output is committed.

Every course runs along +z from the ball at z 0. A round is laid out with a cursor: each piece
takes the course from the cursor on, places its objects and adds the autopilot waypoints that
play it, then moves the cursor past itself. Moving hazards (traffic, spinners, ferries) are placed
from the ball's arrival time, which is known because the ball drives forward at a constant speed:
the route then picks the side-to-side position with the most clearance, or a spinner's starting
angle is chosen so that its bar is away from the route when the ball comes by.

Pieces are template instances with parameters ({"template": "wall_block", "colour": "red", ...}):
the templates in assets/templates/ say where each value goes, so a scene states it once.
"""
import json
import math
import os
import random
import sys

from course import jsonfmt

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")

# Ball and camera forward speed, steering speed, by level.
SPEED = {1: 8, 2: 10, 3: 12}
STEER = {1: 7, 2: 8, 3: 9}

COLORS = {"Y": "yellow", "R": "red", "W": "white", "K": "black", "P": "purple",
          "O": "orange", "G": "green", "N": "pink", "B": "blue"}

BALL_R = 0.5
HALF_W = 4.0  # half the width of the ordinary ground strip
LETTER = {v: k for k, v in COLORS.items()}

# Colours that are easy to mistake for each other side by side; rows never put them next to
# each other, and a wall to dodge is never one of them next to the ball's own colour.
ALIKE = {frozenset(p) for p in ("YO", "RO", "RN", "BP")}
# Colours other() draws walls to dodge from: black reads poorly on the dark ground at a distance,
# so it only appears where a round asks for it.
DODGE_POOL = "RBGYONPW"

# Units of forward travel a row of the ball's own colour costs it, on average over the rounds'
# shove rows (a block met square on costs more, one met on its edge less).
LAG_PER_ROW = 0.06

# The level's course length (finish line z) from the design guide.
LENGTH = {1: (250, 320), 2: (450, 600), 3: (720, 1000)}

def traffic_kind(color, speed):
    return {"template": "traffic_spawner", "colour": color, "speed": speed}


def ferry_kind(gap, speed):
    """Ferries whose deck spans a gap of `gap` along the course (its own x once a spawner turns
    it to travel sideways)."""
    return {"template": "ferry_spawner", "span": round(gap - 0.2, 2), "speed": speed}


def mirror(pattern, m):
    """A wall pattern seen from the other side when m is -1."""
    return pattern if m > 0 else pattern[::-1]


def tag_of(color):
    return color[0].upper() + color[1:]


class CourseError(Exception):
    pass


class Round:
    def __init__(self, level, number):
        self.level = level
        self.number = number
        self.index = 10 * (level - 1) + number
        self.speed = SPEED[level]
        self.steer = STEER[level]
        self.objects = []
        self.route = []
        self.names = {}
        self.z = 0.0
        self.stars = {}
        self.finish_z = None
        self.color = "white"  # the ball's colour along the route, for checks
        self.gun = None  # the gun's colour along the route
        # Seeded by the round, so regenerating gives the same scenes.
        self.rng = random.Random("round-%d-%d" % (level, number))
        # Units the ball has fallen behind its forward schedule: shoving blocks of its own colour
        # costs it a little ground each time, and moving hazards further on are timed for the
        # ball as it will arrive, not as if it had never been held up.
        self.lag = 0.0
        self.last_other = None
        self.hints = []

    # ---- bookkeeping -------------------------------------------------------------------------
    def error(self, fmt, *args):
        """A CourseError naming this round."""
        return CourseError("round %d-%d: " % (self.level, self.number) + fmt % args)

    def name(self, base):
        n = self.names.get(base, 0) + 1
        self.names[base] = n
        return base if n == 1 and base in ("Finish", "StopWall") else "%s%d" % (base, n)

    def t_at(self, z):
        """Seconds after the go button at which the ball reaches z."""
        return (z + self.lag) / self.speed

    def way(self, z, x, fire=False):
        if self.route and z < self.route[-1]["z"] - 1e-3:
            raise self.error("waypoint z %.2f after %.2f", z, self.route[-1]["z"])
        if abs(x) > 12:
            raise self.error("waypoint x %.2f off the course", x)
        # Stored to 3 decimals: never behind the last waypoint after rounding.
        w = {"z": max(round(z, 3), self.last_z()), "x": round(x, 3)}
        if fire:
            w["fire"] = True
        self.route.append(w)

    def last_x(self):
        return self.route[-1]["x"] if self.route else 0.0

    def last_z(self):
        return self.route[-1]["z"] if self.route else 0.0

    # ---- static pieces -----------------------------------------------------------------------
    def ground(self, z0, z1, x=0.0, width=8.0):
        self.objects.append({"template": "ground", "position": [x, -0.5, (z0 + z1) / 2], "scale": [width, 1, z1 - z0]})

    def gate(self, z, color, x=0.0, width=8.0, template="color_gate"):
        g = {"template": template, "colour": color, "position": [x, 1.5, z]}
        if width != 8.0:
            g["scale"] = [width, 3, 0.3]
        self.objects.append(g)

    def gun_gate(self, z, color, x=0.0, width=8.0):
        self.gate(z, color, x, width, template="gun_gate")

    def block(self, x, z, color):
        self.objects.append({"template": "wall_block", "colour": color, "position": [x, 0.5, z]})

    def check_row(self, letters, z):
        for a, b in zip(letters, letters[1:]):
            if a != "." and b != "." and frozenset((a, b)) in ALIKE:
                raise self.error("%s beside %s at z %.1f is hard to read", COLORS[a], COLORS[b], z)

    def wall(self, z, pattern, x0=-3.5, depth=1):
        """A row of light colour blocks, one per letter of `pattern` from x0 in steps of 1
        ('.' leaves a hole). `depth` rows one behind the other."""
        self.check_row(pattern, z)
        for d in range(depth):
            for i, ch in enumerate(pattern):
                if ch != ".":
                    self.block(x0 + i, z + d, COLORS[ch])

    def target(self, z, x, color, width=2.5):
        t = {"template": "target", "colour": color, "position": [x, 1, z]}
        if width != 2.5:
            t["scale"] = [width, 2, 1]
        self.objects.append(t)

    def static_wall(self, z, x, width, depth=1.0):
        self.objects.append({"template": "static_wall", "position": [x, 1.5, z], "scale": [width, 3, depth]})

    def star(self, k, x, z):
        if k in self.stars:
            raise self.error("star %d twice", k)
        self.stars[k] = (x, z)
        self.objects.append({"template": "star", "number": k, "position": [x, 0.9, z]})

    # ---- moving pieces -----------------------------------------------------------------------
    def spawner(self, z, x, direction, kind, interval, y=0.0):
        """A traffic_spawner or ferry_spawner: `kind` holds its template and what it sends.
        direction +1 sends copies toward +x, -1 toward -x."""
        self.objects.append({**kind, "every": interval, "position": [x, y, z], "rotation": [0, 90 * direction, 0]})

    def sweeper(self, z, x, length=4.0, y=1.5, height=3.0):
        self.objects.append({"template": "sweeper", "position": [x, y, z], "scale": [1, height, length]})

    def spinner(self, z, pivot_x, arm, speed, color, phase=0.0):
        """A bar of `arm` units turning about a post at pivot_x; the bar destroys a ball of another
        colour. Positive speed turns +z toward +x."""
        s = {"template": "spinner", "colour": color, "position": [pivot_x, 0, z], "rotation": [0, phase, 0]}
        if speed != 120:
            s["speed"] = speed
        if arm != 3.2:
            s["overrides"] = {"Bar": {"position": [0, 0.5, arm / 2 + 0.25], "scale": [0.5, 0.6, arm]}}
        self.objects.append(s)

    # ---- assembly ----------------------------------------------------------------------------
    def finish(self, z):
        """The finish line at z, and beyond it a walled basin sunk below the course that holds the
        ball, with no edge to steer off."""
        self.finish_z = z
        self.objects.append({"template": "finish", "name": "Finish", "position": [0, 2, z]})
        z0, z1 = z + 2.0, z + 14.0
        self.objects.append({"template": "ground", "name": "FinishBasin", "position": [0, -4.0, (z0 + z1) / 2],
                             "scale": [8.0, 1, z1 - z0]})
        # Walls from the finish line on, flush with the ground's edges: a ball steered hard aside
        # as it crosses the line stays on until it drops into the basin.
        zs = z - 1.0
        for side in (-1, 1):
            self.objects.append({"template": "static_wall", "name": self.name("BasinSide"),
                                 "position": [side * 4.25, -1.0, (zs + z1) / 2], "scale": [0.5, 5.0, z1 - zs]})
        self.objects.append({"template": "static_wall", "name": "StopWall", "position": [0, -1.0, z1 + 0.25],
                             "scale": [9.0, 5.0, 0.5]})
        self.objects.append({"template": "static_wall", "name": self.name("BasinBack"), "position": [0, -2.3, z0 - 0.25],
                             "scale": [8.0, 2.4, 0.5]})
        # The camera rig's end of the ground must not follow a ball that has finished: this carry
        # volume, high above the course where only that trigger reaches, detaches it from the rig
        # as it leaves, with its front about 3 short of the finish line, clear of a ball that has
        # only just touched the line.
        self.objects.append({"name": "TrailStop", "position": [0, 5.5, z - 3.0 - 6.0 - 2.0],
                             "collider": {"shape": "box", "size": [4.0, 1.0, 4.0], "trigger": True},
                             "scripts": [{"type": "AttachToObjects"}]})

    def check(self):
        if sorted(self.stars) != [1, 2, 3]:
            raise self.error("needs stars 1, 2 and 3")
        if self.finish_z is None:
            raise self.error("no finish")
        lo, hi = LENGTH[self.level]
        if not lo <= self.finish_z <= hi:
            raise self.error("the finish at z %.0f is outside %d to %d", self.finish_z, lo, hi)
        if self.last_z() < self.finish_z + 2:
            raise self.error("the route stops before the finish")

    # ---- head-up display, menus and hints -----------------------------------------------------
    def hud(self):
        restart = {"ui": {"button": {"arg": self.index}}}
        exit_ = {"ui": {"button": {"arg": 0}}}
        overrides = {"PauseMenu/Panel/Restart": restart, "FinishMenu/Panel/Restart": restart,
                     "GameOverMenu/Panel/Restart": restart, "PauseMenu/Panel/Exit": exit_,
                     "FinishMenu/Panel/Exit": exit_, "GameOverMenu/Panel/Exit": exit_,
                     "RoundLabel/Label": {"ui": {"text": {"text": "%d-%d" % (self.level, self.number)}}}}
        # Next names the scene of the round after this one (build index = round number); the
        # Manager shows it only when the menu would let the player open that round.
        if self.index < 30:
            overrides["FinishMenu/Panel/Next"] = {"ui": {"button": {"arg": self.index + 1}}}
        return {"template": "hud", "name": "HUD",
                "scripts": [{"type": "Manager", "fields": {"objectStar1": "Star1", "objectStar2": "Star2",
                                                           "objectStar3": "Star3"}}],
                "overrides": overrides}

    # Where a hint is drawn: beside the joystick it explains, or at the top, below the round's
    # stars, clear of the ball and of the course just ahead of it.
    HINT_PLACES = {"joystick": {"anchor": [0, 0], "pivot": [0, 0], "offset": [60, 560], "size": [560, 100]},
                   "top": {"anchor": [0.5, 1], "pivot": [0.5, 1], "offset": [0, -180], "size": [760, 110]}}

    def hint(self, name, text, z0, z1, place="top"):
        """A short hint on screen while the ball is between z0 and z1. A hint whose stretch
        starts behind the ball is shown from the start."""
        ui = dict(self.HINT_PLACES[place])
        ui["image"] = {"color": "#0b1020aa", "radius": 50}
        self.hints.append({"name": name, "active": z0 < 0, "ui": ui,
                           "children": [{"name": "Label", "ui": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                                                 "size": [0, 0],
                                                                 "text": {"text": text, "size": 56, "bold": True,
                                                                          "color": "#ffffff"}}}]})
        self.objects.append({"name": "HintZone" + name, "position": [0, 1, (z0 + z1) / 2],
                             "scale": [24, 3, z1 - z0], "collider": {"shape": "box", "trigger": True},
                             "scripts": [{"type": "HintZone", "fields": {"hint": "Hints/" + name}}]})

    def to_json(self, title):
        self.check()
        length = self.finish_z + 20
        objs = list(self.objects)
        objs.append({"template": "ground_end", "name": "GroundEnd", "position": [0, -6, length / 2 - 20],
                     "scale": [140, 1, length + 80]})
        objs.append({"template": "sweeper", "name": "DebrisSweeper", "position": [0, -20, length / 2 - 20],
                     "scale": [200, 1, length + 120], "renderer": {"material": "hidden"}})
        # The effect rides on the ball, so that it plays where the ball was lost; a little larger
        # than the ball, so that it reads at the camera's distance.
        ball = {"template": "ball", "name": "Ball",
                "scripts": [{"type": "BallPlayer", "fields": {"destroyedEffect": "Ball/Effect",
                                                              "playerSpeed": self.steer, "forceSpeed": self.speed}},
                            {"type": "PlayerController", "fields": {"gunIcon": "HUD/GunIcon",
                                                                    "playerSpeed": self.steer, "forceSpeed": self.speed}}],
                "children": [{"template": "effect", "name": "Effect", "scale": [1.5, 1.5, 1.5]}]}
        objs.append(ball)
        objs.append({"template": "camera_rig", "name": "CameraRig",
                     "scripts": [{"type": "CameraMovement", "fields": {"forceSpeed": self.speed}}]})
        if self.hints:
            # Under the HUD, so its menus cover them.
            objs.append({"name": "Hints", "ui": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                         "children": self.hints})
        objs.append(self.hud())
        return {"name": "round_%d_%d" % (self.level, self.number),
                "comment": "Round %d-%d: %s. Generated by tools/gen_rounds.py; edit the generator, not this file."
                           % (self.level, self.number, title),
                "route": self.route, "objects": objs}


class Course(Round):
    """Sections laid from the cursor: each lays its own ground, places its pieces and holds the
    route where the pieces need it. `hold` refuses a lane change steeper than the ball can steer
    comfortably, so an impossible layout fails here, not in play."""

    SLOPE = 0.45  # sideways units per forward unit the route may ask for

    def hold(self, x, z0, z1):
        x_prev = self.last_x()
        z_prev = self.last_z()
        z_start = z0 - abs(x - x_prev) / self.SLOPE
        if z_start < z_prev - 1e-3:
            raise self.error("no room to steer from x %.2f to %.2f before z %.2f", x_prev, x, z0)
        if abs(x - x_prev) > 1e-6:
            self.way(z_start, x_prev)
        self.way(z0, x)
        if z1 > z0:
            self.way(z1, x)

    def room(self, x, lead, before):
        """`lead` lengthened so that the route can reach x `before` units ahead of the piece."""
        z_prev = self.last_z()
        need = z_prev - self.z + abs(x - self.last_x()) / self.SLOPE + before + 0.5
        return max(lead, need)

    def fire(self, x, z0, z1):
        """Holds x and holds the fire button from z0 to z1, as a player would."""
        self.hold(x, z0, z0)
        self.way(z0 + 0.05, x, fire=True)
        self.way(z1, x)

    def floor(self, length, x=0.0, width=8.0):
        self.ground(self.z, self.z + length, x, width)

    def straight(self, length):
        self.floor(length)
        self.z += length

    def take(self, k, x, lead=6.0, after=2.0):
        """A star at x, `lead` ahead: the route goes through it."""
        lead = self.room(x, lead, 0.5)
        self.floor(lead + after)
        zs = self.z + lead
        self.star(k, x, zs)
        self.hold(x, zs - 0.5, zs + 0.5)
        self.z += lead + after

    def wall_row(self, pattern, x, lead=8.0, after=3.0, depth=1, star=None):
        """A wall across the ground; the ball goes through at x (a hole or its own colour)."""
        lead = self.room(x, lead, 2.0)
        zw = self.z + lead
        self.wall(zw, pattern, depth=depth)
        self.check_lane(pattern, x, zw, depth)
        self.hold(x, zw - 2.0, zw + depth + 0.5)
        if star:
            k, sx = star
            zs = zw + depth + 1.0 + abs(sx - x) / self.SLOPE
            self.star(k, sx, zs)
            self.hold(sx, zs, zs)
            after = max(after, zs - zw - depth + 1.0)
        self.floor(lead + depth + after)
        self.z += lead + depth + after

    def check_lane(self, pattern, x, zw, depth=1):
        # The ball spans x +- 0.5: every block it may touch must be a hole or the ball's colour.
        for i, ch in enumerate(pattern):
            bx = -3.5 + i
            if abs(bx - x) < 0.5 + 0.5 + 0.3 and ch != "." and COLORS[ch] != self.color:
                raise self.error("the route at x %.2f meets a %s block at z %.1f", x, COLORS[ch], zw)
        if any(ch != "." and abs(-3.5 + i - x) < 1.0 for i, ch in enumerate(pattern)):
            self.lag += depth * LAG_PER_ROW

    def gates(self, specs, lead=5.0, after=2.0, x=None):
        """Gates across the ground: specs is [(colour, x, width)] or a colour for a full gate.
        The ball passes at x (default: the middle of the first gate) and takes that gate's colour."""
        if isinstance(specs, str):
            specs = [(specs, 0.0, 8.0)]
        self.check_gates(specs)
        px = specs[0][1] if x is None else x
        lead = self.room(px, lead, 1.0)
        self.floor(lead + after)
        zg = self.z + lead
        taken = None
        for color, gx, w in specs:
            self.gate(zg, color, gx, w)
            if taken is None and abs(px - gx) <= w / 2 - 0.5:
                taken = color
        if taken is None:
            raise self.error("x %.2f misses every gate", px)
        self.hold(px, zg - 1.0, zg + 1.0)
        self.color = taken
        self.z += lead + after

    def check_gates(self, specs):
        self.check_row("".join(LETTER[c] for c, _, _ in sorted(specs, key=lambda g: g[1])), self.z)

    def gun_gates(self, specs, x, lead=5.0, after=2.0):
        self.check_gates(specs)
        lead = self.room(x, lead, 1.0)
        self.floor(lead + after)
        zg = self.z + lead
        for color, gx, w in specs:
            self.gun_gate(zg, color, gx, w)
            if abs(x - gx) <= w / 2 - 0.5:
                self.gun = color
        self.hold(x, zg - 1.0, zg + 1.0)
        self.z += lead + after

    def hole(self, side, length, keep=4.0, x_ball=None, lead=6.0):
        """Ground on one side only for `length`: side -1 keeps the left, +1 the right, 0 a strip in
        the middle; `keep` is how wide the ground that stays is."""
        cx = {-1: -HALF_W + keep / 2, 1: HALF_W - keep / 2, 0: 0.0}[side]
        lead = self.room(cx if x_ball is None else x_ball, lead, 1.0)
        self.floor(lead)
        z0 = self.z + lead
        self.ground(z0, z0 + length, cx, keep)
        bx = cx if x_ball is None else x_ball
        if abs(bx - cx) > keep / 2 - 0.45:
            raise self.error("x %.2f is off the ledge", bx)
        self.hold(bx, z0 - 1.0, z0 + length + 0.5)
        self.z = z0 + length

    def targets(self, lanes, x, gun=None, lead=26.0, after=3.0, fire=(18.0, 8.0)):
        """A row of three targets (lanes: three colour letters, '.' for none) filling the width;
        the ball shoots the one at x (a lane centre, -2.75, 0 or 2.75) and drives through."""
        lead = self.room(x, lead, fire[0] if fire else 2.0)
        self.floor(lead + 1 + after)
        zt = self.z + lead
        self.check_row(lanes, zt)
        for ch, tx in zip(lanes, (-2.75, 0.0, 2.75)):
            if ch != ".":
                self.target(zt, tx, COLORS[ch], 2.5)
            if abs(tx - x) < 1.0 and (ch == "." or COLORS[ch] != self.gun):
                raise self.error("the %s gun cannot clear lane %s at z %.1f", self.gun, ch, zt)
        if fire:
            self.fire(x, zt - fire[0], zt - fire[1])
        self.hold(x, zt - 1.0, zt + 1.5)
        self.z += lead + 1 + after

    def traffic(self, colors, interval, speed, side, lead=10.0, after=6.0, avoid=()):
        """Blocks crossing the ground at one line from a spawner at the side (side +1: they come
        from +x). colors is a string of letters cycled over the releases (one spawner per colour).
        The line is moved up to a few units further on until the route finds a lane with room
        through it at the time the ball comes by."""
        xs = 8.0 * side
        d = -side
        n = len(colors)
        # One spawner per colour, offset in time by their position: spawner j releases at
        # t = kT (all at once), so stagger them in space instead.
        spacing = speed * interval / n
        blocks = [(xs + side * spacing * j, ch) for j, ch in enumerate(colors)]

        def block_xs(t):
            out = []
            for sx, ch in blocks:
                k = 0
                while k * interval <= t:
                    bx = sx + d * speed * (t - k * interval)
                    if abs(bx) < HALF_W + 2 and (d * (bx - (-xs)) < 0):
                        out.append((bx, ch))
                    k += 1
            return out

        def clearance(x, t_mid):
            worst = 99.0
            # Room for the ball being a little early or late as well as for its own length.
            span = (0.75 + BALL_R + 0.2) / self.speed + 0.05
            steps = 12
            for i in range(steps + 1):
                t = t_mid - span + 2 * span * i / steps
                # Blocks of the ball's own colour are kept clear of too: they would shove it.
                for bx, ch in block_xs(t):
                    worst = min(worst, abs(bx - x) - 0.75 - BALL_R)
            return worst

        z_prev = self.last_z()
        choice = None
        for extra in [0.5 * k for k in range(9)]:
            zc = self.z + lead + extra
            t_mid = self.t_at(zc)
            reach = self.SLOPE * (zc - 2.5 - z_prev)
            lanes = [x / 8.0 for x in range(-24, 25)
                     if abs(x / 8.0 - self.last_x()) <= reach and all(abs(x / 8.0 - a) > 0.9 for a in avoid)]
            if not lanes:
                continue
            best = max(lanes, key=lambda x: (clearance(x, t_mid), -abs(x - self.last_x())))
            room = clearance(best, t_mid)
            if choice is None or room > choice[0] + 0.05:
                choice = (room, extra, best)
            if room >= 0.6:
                break
        if choice is None or choice[0] < 0.4:
            raise self.error("no room through the traffic after z %.1f (best %.2f)", self.z, choice[0] if choice else -1)
        _, extra, best = choice
        zc = self.z + lead + extra
        for sx, ch in blocks:
            self.spawner(zc, sx, d, traffic_kind(COLORS[ch], speed), interval)
        self.sweeper(zc, -side * 8.5, length=4.0)
        self.floor(lead + extra + after)
        self.hold(best, zc - 2.5, zc + 2.5)
        self.z += lead + extra + after
        return best

    def spin(self, side, x, arm=3.2, speed=120.0, color=None, lead=10.0, after=4.0):
        """A bar turning about a post at the edge (side -1 left, +1 right); the ball passes at x,
        out of the bar's reach. The bar's colour is drawn like a wall's unless given."""
        color = color or COLORS[self.other()]
        pivot = side * (HALF_W - 0.25)
        if abs(x - pivot) < arm + 0.25 + BALL_R + 0.4:
            raise self.error("x %.2f is in the bar's reach", x)
        lead = self.room(x, lead, arm + 1.5)
        self.floor(lead + after)
        zs = self.z + lead
        self.spinner(zs, pivot, arm, speed, color)
        self.hold(x, zs - arm - 1.5, zs + arm + 1.5)
        self.z += lead + after

    def ferry(self, gap, speed=3.0, interval=3.0, lead=10.0, after=6.0, side=-1, star=None):
        """A gap across the whole width, bridged by platforms that a spawner at the side sends
        across it; each carries the ball while it is on board. The spawner is placed so that a
        platform is centred on the course when the ball is halfway over."""
        x_in = side * speed * (gap / 2 + 1.0) / self.speed
        x_out = -side * speed * (gap / 2 + 1.0) / self.speed
        lead = self.room(x_in, lead, 3.0)
        self.floor(lead)
        z0 = self.z + lead
        z1 = z0 + gap
        self.ground(z1, z1 + after)
        t_mid = self.t_at((z0 + z1) / 2)
        k = math.floor((t_mid - 10.0 / speed) / interval)
        if k < 0:
            raise self.error("a ferry gap this early has no platform yet")
        xs = side * speed * (t_mid - k * interval)
        src = ferry_kind(gap, int(speed))
        # The spawn point stands 0.8 above its spawner: lower the spawner so decks lie flush.
        self.spawner((z0 + z1) / 2, xs, -side, src, interval, y=-0.8)
        self.sweeper((z0 + z1) / 2, -side * 14.0, length=gap + 2.0, y=0.0)
        self.hold(x_in, z0 - 3.0, z0 - 1.0)
        self.way(z1 + 1.0, x_out)
        if star:
            self.star(star, 0.0, (z0 + z1) / 2)
        self.z = z1 + after

    def turn(self, sense, lead=6.0, after=6.0):
        """A turning disc on a wide pad: it turns a half turn (sense +1 or -1) as the ball comes to
        its middle and back as it leaves, so the ball goes on along the course whatever its path
        over the disc. The pad runs on past the disc, wide enough for a ball that rode it from
        the edge of the course with the stick held aside to steer back in."""
        lead = self.room(0.0, lead, 9.0)
        self.floor(lead)
        zc = self.z + lead + 8.5
        self.ground(zc - 8.5, zc + 14.5, 0.0, 17.0)
        self.objects.append({"template": "turning_platform", "name": self.name("TurningPlatform"),
                             "position": [0, 0, zc],
                             "scripts": [{"type": "RiderTurn", "fields": {"degrees": 180.0 * sense}}]})
        self.hold(0.0, zc - 9.0, zc + 9.0)
        self.floor_from(zc + 14.5, after)
        self.z = zc + 14.5 + after

    def sweep(self, pivot_x, x, arm=3.5, speed=120.0, color="red", lead=10.0, after=None):
        """A bar turning about a post on the course, sweeping the lane the ball takes at x: its
        starting angle is chosen so that the bar is away from x when the ball comes by, with room
        for the ball being a little early or late."""
        if color == self.color:
            raise self.error("a %s bar would shove a %s ball", color, color)
        reach = arm + 0.25
        if abs(x - pivot_x) < 0.25 + BALL_R + 0.4:
            raise self.error("x %.2f runs into the post", x)
        lead = self.room(x, lead, reach + 1.5)
        after = reach + 2.0 if after is None else after
        self.floor(lead + after)
        zs = self.z + lead

        def clearance(phase, late):
            worst = 99.0
            z_a, z_b = zs - reach - 1.0, zs + reach + 1.0
            for i in range(41):
                zb = z_a + (z_b - z_a) * i / 40
                th = math.radians(phase + speed * (self.t_at(zb) + late))
                dx, dz = math.sin(th), math.cos(th)
                px, pz = x - pivot_x, zb - zs
                u = min(max(px * dx + pz * dz, 0.0), reach)
                worst = min(worst, math.hypot(px - u * dx, pz - u * dz) - 0.25 - BALL_R)
            return worst

        def safe(phase):
            return min(clearance(phase, late) for late in (-0.15, -0.07, 0.0, 0.07, 0.15))

        phase = max(range(0, 360, 5), key=safe)
        if safe(phase) < 0.5:
            raise self.error("no safe time past the bar at z %.1f", zs)
        self.spinner(zs, pivot_x, arm, speed, color, phase)
        self.hold(x, zs - reach - 1.0, zs + reach + 1.0)
        self.z += lead + after

    # ---- phrases: short sections of one idea, mirrored by m (-1 swaps the sides) ---------------
    def other(self, *avoid):
        """A colour letter to dodge: not the ball's colour nor one that looks like it, not one in
        `avoid` nor like one, and not the last one drawn when there is a choice. Drawn from the
        round's own sequence, so sections differ from round to round."""
        me = LETTER[self.color]
        taken = (me,) + avoid
        pool = [ch for ch in DODGE_POOL
                if all(ch != t and frozenset((ch, t)) not in ALIKE for t in taken)]
        if not pool:
            raise self.error("no colour left to dodge")
        fresh = [ch for ch in pool if ch != self.last_other] or pool
        self.last_other = self.rng.choice(fresh)
        return self.last_other

    def slalom(self, m=1, n=3, lead=12.0):
        """Stones across alternate halves: weave between them."""
        for i in range(n):
            s = m if i % 2 == 0 else -m
            self.stone(2.0 * s, 4.0, lead=lead)

    def ledges(self, m=1, keep=2.5, length=16.0):
        """A ledge on one side, then the other, then a strip down the middle."""
        edge = HALF_W - keep / 2
        self.hole(m, length, keep=keep, x_ball=m * edge)
        self.straight(3)
        self.hole(-m, length, keep=keep, x_ball=-m * edge)
        self.straight(3)
        self.hole(0, length, keep=keep)

    def dodge(self, m=1):
        """Walls of a colour the ball is not, with the hole moving across."""
        o = self.other()
        self.wall_row(mirror(o * 5 + "...", m), m * 2.5, lead=10)
        self.wall_row(mirror("..." + o * 5, m), -m * 2.5, lead=12)
        self.wall_row(mirror(o * 2 + "...." + o * 2, m), 0.0, lead=10, depth=2)

    def shove(self, m=1):
        """Walls of the ball's own colour, with a lane of another colour to keep out of."""
        me, o = LETTER[self.color], self.other()
        self.wall_row(me * 8, 0.0, lead=10)
        self.wall_row(mirror(me * 5 + o * 3, m), -m * 1.5, lead=10, depth=2)

    def gate_lanes(self, color, m=1, lead=6.0):
        """A gate into `color`, then mixed rows whose lane of that colour moves across."""
        self.gates(color, lead=lead)
        me, o = LETTER[color], self.other()
        o2 = self.other(o)
        self.wall_row(mirror(me * 3 + o * 5, m), -m * 2.5, lead=8)
        self.wall_row(mirror(o2 * 3 + me * 3 + o * 2, m), m * 0.5, lead=10)
        self.wall_row(mirror(o * 5 + me * 3, m), m * 2.5, lead=10)

    def split(self, left, right, m=1, lead=6.0):
        """Two half gates: the ball takes the one on side m and then the lane of that colour."""
        (a, b) = (left, right) if m < 0 else (right, left)
        self.gates([(a, 2.0 * m, 4.0), (b, -2.0 * m, 4.0)], x=2.0 * m, lead=lead)
        self.wall_row(mirror(LETTER[b] * 4 + LETTER[a] * 4, m), 2.0 * m, lead=8)

    def shoot(self, gun, lanes, x, lead=26.0):
        """A gun gate of `gun`, then a row of targets to clear at x."""
        self.gun_gates([(gun, 0.0, 8.0)], x)
        self.targets(lanes, x, lead=lead)

    def trap(self, good, bad, lanes, m=1):
        """Two half gun gates: `good` on side m arms for the targets there, `bad` beside it would not."""
        self.gun_gates([(bad, -2.0 * m, 4.0), (good, 2.0 * m, 4.0)], 2.0 * m)
        self.targets(mirror(lanes, m), 2.75 * m)

    def recolour(self, first, second, lanes, x=0.0):
        """Fire in `first`, then drive through a gun gate of `second`: the rounds in flight take
        the new colour and clear targets of `second`."""
        self.gun_gates([(first, 0.0, 8.0)], x, lead=5, after=0.0)
        self.fire(x, self.z + 1.0, self.z + 4.0)
        self.gun_gates([(second, 0.0, 8.0)], x, lead=5, after=0.0)
        self.targets(lanes, x, lead=22, fire=None)

    def crossings(self, runs, m=1, lead=12.0):
        """Several lines of traffic one after the other: runs is [(colours, interval, speed)], the
        sides alternating from m."""
        for i, (colors, interval, speed) in enumerate(runs):
            self.traffic(colors, interval, speed, m if i % 2 == 0 else -m, lead=lead)

    def floor_from(self, z, length):
        self.ground(z, z + length)

    def stone(self, x, width, lead=11.0, after=3.0, pass_x=None):
        """A plain solid block in part of the width: it only stops the ball, so steer past it."""
        if pass_x is None:
            left, right = x - width / 2, x + width / 2
            pass_x = (left - HALF_W) / 2 if left + HALF_W > HALF_W - right else (right + HALF_W) / 2
        lead = self.room(pass_x, lead, 2.0)
        self.floor(lead + 1 + after)
        zw = self.z + lead
        self.static_wall(zw, x, width)
        self.hold(pass_x, zw - 2.0, zw + 1.5)
        self.z += lead + 1 + after

    def end(self, run_in=10.0):
        # The finish line is crossed in the middle: lengthen the run-in if the route needs room.
        lead = self.room(0.0, 2.0, 0.0)
        if lead > 2.0:
            self.straight(lead - 2.0)
        self.floor(run_in + 2)
        self.hold(0.0, self.z + 2.0, self.z + 2.0)
        self.finish(self.z + run_in)
        self.way(self.z + run_in + 4.0, 0.0)
        self.z += run_in + 10


# ---- the rounds ------------------------------------------------------------------------------

ROUNDS = {}


def course(level, number, title):
    def register(fn):
        ROUNDS[(level, number)] = (title, fn)
        return fn
    return register


@course(1, 1, "steer round the stones, take the stars, reach the finish")
def r1_1(c):
    c.straight(14)
    c.take(1, 0.0, lead=10)
    c.stone(-2.0, 4.0)
    c.stone(2.0, 4.0)
    c.take(2, -2.5, lead=12)
    c.straight(20)
    c.stone(0.0, 3.0, pass_x=-2.5)
    c.straight(16)
    c.stone(-2.5, 3.0)
    c.stone(2.5, 3.0, pass_x=-1.0)
    c.straight(20)
    c.stone(0.0, 5.0, pass_x=3.2)
    c.take(3, 3.4, lead=4)
    c.straight(30)
    # A first wall of the ball's own colour: it only pushes the blocks aside.
    z_wall = c.z
    c.wall_row("WWWWWWWW", 0.0, lead=12)
    c.stone(-1.5, 5.0)
    c.straight(30)
    c.end()
    # The first round teaches: each hint shows while the ball is where it applies.
    c.hint("Steer", "Drag to steer", -5.0, 18.0, place="joystick")
    c.hint("Stars", "Take the stars", 12.0, c.stars[2][1] + 1.0)
    c.hint("Colour", "Same colour passes", z_wall - 6.0, z_wall + 15.0)


@course(1, 2, "the edge and the gaps: holes on either side, a narrow middle")
def r1_2(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.hole(1, 16, keep=4.5)
    c.straight(6)
    c.hole(-1, 16, keep=4.5)
    c.take(2, -2.8, lead=10)
    c.straight(14)
    c.hole(0, 18, keep=3.0)
    c.straight(12)
    c.stone(2.0, 4.0)
    c.hole(-1, 14, keep=4.0, x_ball=-2.0)
    c.straight(8)
    c.hole(1, 20, keep=3.0, x_ball=2.5)
    c.take(3, 3.3, lead=4)
    c.straight(14)
    c.hole(0, 14, keep=4.0)
    c.straight(20)
    c.end()


@course(1, 3, "walls of another colour: go round them")
def r1_3(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.wall_row("RRRR....", 2.0)
    c.wall_row("....RRRR", -2.0, lead=12)
    c.wall_row("RR....RR", 0.0, lead=12)
    c.take(2, -3.0, lead=10)
    c.wall_row("RRR...RR", 0.5, lead=10, depth=2)
    c.wall_row("BB...BBB", -0.5, lead=10)
    c.wall_row("..BBBBBB", -3.0, lead=10, star=(3, -3.0))
    c.straight(10)
    c.wall_row("RRRRR...", 2.5, lead=14)
    c.wall_row("...RRRRR", -2.5, lead=14)
    c.wall_row("GG....GG", 0.0, lead=12)
    c.straight(20)
    c.dodge(-1)
    c.end()


@course(1, 4, "walls of the ball's colour: shove through")
def r1_4(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.wall_row("WWWWWWWW", 0.0)
    c.wall_row("WWWWWWWW", 0.0, lead=10, depth=2)
    c.wall_row("RRRWWRRR", 0.0, lead=12)
    c.take(2, 2.5, lead=12)
    c.wall_row("RRRRWWWW", 2.0, lead=10)
    c.wall_row("WWWWRRRR", -2.0, lead=14)
    c.wall_row("RRWWWWRR", 0.0, lead=12, depth=2)
    c.wall_row("WWRRRRRR", -3.0, lead=14, star=(3, -3.0))
    c.straight(8)
    c.wall_row("RRRWWRRR", 0.0, lead=14)
    c.wall_row("WWWWWWWW", 0.0, lead=12, depth=3)
    c.straight(16)
    c.shove(1)
    c.dodge(-1)
    c.end()


@course(1, 5, "colour gates recolour the ball")
def r1_5(c):
    c.straight(12)
    c.take(1, 0.0, lead=6)
    c.gates("red")
    c.wall_row("RRRRRRRR", 0.0)
    c.gates("blue")
    c.wall_row("BBBBBBBB", 0.0)
    c.wall_row("RRRRBBBB", 2.0, lead=12)
    c.take(2, 2.8, lead=6)
    c.gates("green", lead=8)
    c.wall_row("BBGGGGBB", 0.0)
    c.wall_row("GGGGBBBB", -2.0, lead=12)
    c.gates("yellow", lead=8, x=-2.0)
    c.wall_row("YYYYYYYY", -2.0)
    c.wall_row("YYRRRRRR", -3.0, lead=14, star=(3, -3.0))
    c.straight(6)
    c.gates("white", lead=8)
    c.wall_row("RRRWWRRR", 0.0, lead=10)
    c.straight(14)
    c.gate_lanes("blue", -1)
    c.end()


@course(1, 6, "mixed rows: pick the lane of your colour")
def r1_6(c):
    c.straight(12)
    c.take(1, 0.0, lead=6)
    c.gates("purple")
    c.wall_row("OOOPPGGG", 0.0)
    c.wall_row("PPPOOOGG", -2.5, lead=12)
    c.gates("orange", x=-2.5)
    c.wall_row("GGOOOPPP", 0.0, lead=10)
    c.take(2, -3.0, lead=10)
    c.wall_row("OOPPPGGG", -3.0, lead=6)
    c.gates([("green", -2.0, 4.0), ("pink", 2.0, 4.0)], x=2.0)
    c.wall_row("GGGNNNNN", 1.5)
    c.wall_row("NNGGGNNN", 2.5, lead=10, star=(3, 2.5))
    c.wall_row("GGGGGNNN", 2.5, lead=8)
    c.gates("black", lead=8, x=0.0)
    c.wall_row("PPKKKKPP", 0.0)
    c.wall_row("KKKKPPPP", -2.0, lead=12)
    c.straight(14)
    c.gate_lanes("orange", 1)
    c.split("green", "pink", -1)
    c.end()


@course(1, 7, "narrow ledges")
def r1_7(c):
    c.straight(12)
    c.take(1, 0.0, lead=6)
    c.hole(0, 16, keep=2.5)
    c.straight(6)
    c.gates("red", x=-2.0)
    c.hole(-1, 16, keep=2.5, x_ball=-2.75)
    c.straight(6)
    c.wall_row("RRRRBBBB", -2.0)
    c.hole(1, 18, keep=2.0, x_ball=3.0)
    c.take(2, 3.0, lead=1)
    c.straight(8)
    c.gates("blue", lead=6)
    c.wall_row("BBBBRRRR", -2.0)
    c.hole(0, 20, keep=2.0)
    c.take(3, 0.0, lead=0.5, after=0.0)
    c.hole(0, 10, keep=2.0, lead=0.0)
    c.straight(8)
    c.hole(-1, 18, keep=2.5, x_ball=-2.75)
    c.straight(14)
    c.ledges(-1, keep=2.0, length=12.0)
    c.end()


@course(1, 8, "two gates in quick succession")
def r1_8(c):
    c.straight(12)
    c.take(1, 0.0, lead=6)
    c.gates("red", after=1.0)
    c.gates("green", lead=3.0)
    c.wall_row("GGGGGGGG", 0.0)
    c.gates("blue", after=1.0)
    c.gates([("red", -2.0, 4.0), ("yellow", 2.0, 4.0)], lead=3.0, x=-2.0)
    c.wall_row("RRRRYYYY", -2.0)
    c.take(2, -3.0, lead=6)
    c.gates("pink", after=1.0, x=-2.0)
    c.gates([("orange", -2.0, 4.0), ("pink", 2.0, 4.0)], lead=3.0, x=2.0)
    c.wall_row("OOOONNNN", 2.0)
    c.gates("white", after=0.5, x=2.0)
    c.gates([("black", 2.0, 4.0)], lead=2.5, x=2.0)
    c.wall_row("WWWWKKKK", 2.0, lead=6, star=(3, 3.4))
    c.gates("purple", after=1.0)
    c.gates([("blue", -2.0, 4.0), ("yellow", 2.0, 4.0)], lead=3.0, x=-2.0)
    c.wall_row("BBBBYYYY", -2.0)
    c.straight(20)
    c.split("red", "yellow", 1)
    c.gates("green", after=1.0)
    c.split("blue", "green", -1, lead=3.0)
    c.dodge(1)
    c.end()


@course(1, 9, "a long mixed section")
def r1_9(c):
    c.straight(12)
    c.take(1, 0.0, lead=6)
    c.stone(-2.0, 4.0)
    c.gates("orange")
    c.wall_row("OOOOOOOO", 0.0)
    c.hole(1, 14, keep=4.0)
    c.wall_row("PPPPOOOO", 2.0, lead=6)
    c.gates([("green", -2.0, 4.0), ("orange", 2.0, 4.0)], x=-2.0)
    c.wall_row("GGGGOOOO", -2.0)
    c.take(2, -3.2, lead=6)
    c.hole(0, 14, keep=2.5)
    c.gates("red", after=1.0)
    c.gates([("blue", 2.0, 4.0)], lead=3.0, x=2.0)
    c.wall_row("RRRRBBBB", 2.0)
    c.hole(-1, 14, keep=2.5, x_ball=-2.75)
    c.wall_row("BBBBRRRR", -2.0, lead=4)
    c.stone(2.0, 4.0)
    c.gates("yellow", x=-2.0)
    c.hole(1, 14, keep=2.0, x_ball=3.0, lead=10)
    c.take(3, 3.0, lead=0.5, after=0.0)
    c.hole(1, 6, keep=2.0, x_ball=3.0, lead=0.0)
    c.wall_row("BBBBYYYY", 2.0, lead=6)
    c.straight(14)
    c.end()


@course(1, 10, "level 1 exam")
def r1_10(c):
    c.straight(12)
    c.take(1, 0.0, lead=6)
    c.gates("pink")
    c.wall_row("BBNNNNBB", 0.0)
    c.hole(-1, 12, keep=3.0, x_ball=-2.5)
    c.gates([("pink", -2.0, 4.0), ("black", 2.0, 4.0)], x=-2.0, lead=4)
    c.wall_row("NNNNKKKK", -2.0)
    c.take(2, -3.3, lead=6)
    c.gates("black", after=1.0, x=-2.0)
    c.gates([("purple", 2.0, 4.0)], lead=3.0, x=2.0)
    c.wall_row("KKKKPPPP", 2.0)
    c.hole(0, 16, keep=2.0)
    c.stone(-2.0, 4.0)
    c.wall_row("PPPPPRRR", -0.5, lead=4, depth=2)
    c.gates([("green", -2.0, 4.0), ("purple", 2.0, 4.0)], x=-2.0)
    c.hole(-1, 14, keep=2.0, x_ball=-3.0)
    c.take(3, -3.0, lead=0.5, after=0.0)
    c.hole(-1, 6, keep=2.0, x_ball=-3.0, lead=0.0)
    c.wall_row("GGGGPPPP", -2.0, lead=6)
    c.wall_row("PPGGGGPP", 0.0, lead=10)
    c.straight(14)
    c.gate_lanes("red", -1)
    c.end()


@course(2, 1, "a gun gate, and targets of its colour to shoot")
def r2_1(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.gun_gates([("blue", 0.0, 8.0)], 0.0)
    c.targets("BBB", 0.0)
    c.targets("BBB", -2.75, lead=30)
    c.take(2, -3.0, lead=6)
    c.targets("BBB", 2.75, lead=30)
    c.straight(10)
    c.gun_gates([("red", 0.0, 8.0)], 2.75)
    c.targets("RRR", 2.75)
    c.take(3, 3.2, lead=1.0)
    c.targets("RRR", 0.0, lead=30)
    c.shoot("green", "GGG", 0.0)
    c.shoot("yellow", "YYY", -2.75)
    c.straight(10)
    c.shoot("pink", "NNN", 2.75)
    c.shoot("blue", "BBB", 0.0)
    c.targets("BBB", -2.75, lead=30)
    c.shoot("red", "RRR", 2.75)
    c.end()


@course(2, 2, "targets among the walls")
def r2_2(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.gun_gates([("green", 0.0, 8.0)], 0.0)
    c.wall_row("RRR..RRR", 0.0)
    c.targets("RGR", 0.0, lead=28)
    c.gates("red", lead=6)
    c.wall_row("GGGRRRRR", 2.0)
    c.targets("GGB", -2.75, lead=28)
    c.take(2, -3.2, lead=4)
    c.gates([("blue", 2.0, 4.0)], x=2.0, lead=8)
    c.targets("RBG", 2.75, lead=28)
    c.wall_row("RRRRRBBB", 2.5, lead=8, star=(3, 3.4))
    c.shoot("blue", "RBR", 0.0)
    c.dodge(1)
    c.shoot("red", "RBB", -2.75)
    c.gate_lanes("green", -1)
    c.shoot("yellow", "GYG", 0.0)
    c.shove(1)
    c.targets("YYY", 2.75, lead=30)
    c.end()


@course(2, 3, "a gun gate of the wrong colour: keep out of it")
def r2_3(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.gun_gates([("red", -2.0, 4.0), ("blue", 2.0, 4.0)], 2.0)
    c.targets("BBB", 2.75)
    c.gun_gates([("blue", -2.0, 4.0), ("yellow", 2.0, 4.0)], -2.0, lead=10)
    c.targets("BBB", -2.75)
    c.take(2, -3.2, lead=4)
    c.gun_gates([("yellow", -2.0, 4.0), ("pink", 2.0, 4.0)], 2.0, lead=10)
    c.targets("NNN", 0.0)
    c.gun_gates([("pink", -2.75, 2.5), ("purple", 0.0, 2.5), ("pink", 2.75, 2.5)], 0.0, lead=10)
    c.targets("NPN", 0.0)
    c.take(3, 0.0, lead=1)
    c.trap("green", "red", "RGG", 1)
    c.dodge(-1)
    c.trap("orange", "pink", "NOO", -1)
    c.slalom(1)
    c.trap("blue", "yellow", "YBB", 1)
    c.gate_lanes("pink", 1)
    c.trap("red", "blue", "BRR", -1)
    c.end()


@course(2, 4, "crossing traffic from a spawner, swept away on the far side")
def r2_4(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.traffic("G", 3.0, 4, 1)
    c.traffic("G", 2.5, 5, -1, lead=14)
    c.take(2, -3.0, lead=8)
    c.traffic("R", 2.0, 6, 1, lead=14)
    c.traffic("B", 2.0, 5, -1, lead=14)
    c.traffic("R", 1.6, 6, 1, lead=14)
    c.traffic("G", 2.0, 5, -1, lead=14)
    c.take(3, 3.4, lead=8)
    c.traffic("B", 1.5, 6, 1, lead=14)
    c.slalom(-1)
    c.crossings([("R", 2.0, 5), ("B", 1.8, 6), ("G", 2.4, 5)], m=-1)
    c.dodge(1)
    c.crossings([("R", 1.6, 6), ("R", 1.6, 7), ("B", 1.4, 6), ("G", 2.0, 7)], m=1, lead=10)
    c.ledges(1, keep=3.0, length=14.0)
    c.crossings([("G", 1.5, 7), ("B", 1.5, 6)], m=-1)
    c.end()


@course(2, 5, "traffic of mixed colours behind gates")
def r2_5(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.gates("green")
    c.traffic("GR", 3.0, 4, 1)
    c.gates("red", lead=8)
    c.traffic("RB", 2.5, 5, -1, lead=12)
    c.take(2, 3.0, lead=8)
    c.gates([("blue", -2.0, 4.0), ("green", 2.0, 4.0)], x=-2.0, lead=8)
    c.traffic("BGR", 3.6, 5, 1, lead=12)
    c.wall_row("BBBBRRRR", -2.0, lead=8)
    c.traffic("GB", 2.0, 6, -1, lead=12)
    c.take(3, -3.3, lead=6)
    c.traffic("RBG", 3.0, 6, 1, lead=12)
    c.gate_lanes("red", -1)
    c.crossings([("RG", 2.5, 5), ("BR", 2.5, 6)], m=1)
    c.split("blue", "green", 1)
    c.crossings([("GBR", 3.3, 6), ("YG", 2.4, 6), ("RGB", 3.0, 7)], m=-1)
    c.gates("yellow")
    c.crossings([("YR", 2.0, 7), ("BY", 2.2, 6)], m=1)
    c.shove(-1)
    c.ledges(-1, keep=3.0, length=12.0)
    c.crossings([("BG", 2.4, 6)], m=-1)
    c.end()


@course(2, 6, "spinning bars")
def r2_6(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.spin(-1, 2.5)
    c.spin(1, -2.5, speed=-120.0)
    c.wall_row("RRRR....", 2.0)
    c.spin(-1, 2.5, color="blue", speed=160.0)
    c.take(2, 3.3, lead=4)
    c.gates("blue", lead=8)
    c.wall_row("BBBBBBBB", 0.0)
    c.spin(1, -2.5, color="blue", speed=-160.0, arm=3.5)
    c.spin(-1, 2.5, color="green", arm=3.5)
    c.wall_row("GGGGBBBB", 2.0, lead=8, star=(3, 3.4))
    c.spin(1, -2.0, arm=3.0, speed=200.0)
    c.gates("green", lead=8)
    c.sweep(0.0, 2.5, arm=3.6, speed=120.0, color="red")
    c.sweep(0.0, -2.5, arm=3.6, speed=-140.0, color="blue")
    c.dodge(1)
    c.sweep(-3.75, 1.0, arm=4.2, speed=150.0, color="red")
    c.sweep(3.75, -1.0, arm=4.2, speed=-150.0, color="blue")
    c.gate_lanes("yellow", -1)
    c.sweep(0.0, -2.5, arm=3.6, speed=180.0, color="green")
    c.sweep(0.0, 2.5, arm=3.6, speed=-180.0, color="red")
    c.shove(1)
    c.sweep(-2.0, 2.0, arm=3.4, speed=200.0, color="blue")
    c.sweep(2.0, -2.0, arm=3.4, speed=-200.0, color="green")
    c.end()


@course(2, 7, "rounds in flight take the colour of the next gun gate")
def r2_7(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.gun_gates([("blue", 0.0, 8.0)], 0.0)
    c.targets("BBB", 0.0, lead=26)
    # Fire blue, then drive through a red gun gate: the rounds still flying turn red.
    c.gun_gates([("blue", 0.0, 8.0)], 0.0, lead=4, after=0.0)
    c.fire(0.0, c.z + 1.0, c.z + 4.0)
    c.gun_gates([("red", 0.0, 8.0)], 0.0, lead=5, after=0.0)
    c.targets("RRR", 0.0, lead=22, fire=None)
    c.take(2, -2.8, lead=6)
    c.gun_gates([("green", 0.0, 8.0)], -2.0, lead=6, after=0.0)
    c.fire(-2.75, c.z + 3.0, c.z + 5.0)
    c.gun_gates([("yellow", -2.0, 4.0), ("pink", 2.0, 4.0)], -2.75, lead=6, after=0.0)
    c.targets("YGG", -2.75, lead=22, fire=None)
    c.take(3, -3.3, lead=2)
    c.recolour("green", "orange", "OOO", 2.75)
    c.dodge(-1)
    c.recolour("pink", "blue", "NBN", 0.0)
    c.shoot("red", "RRB", -2.75)
    c.gate_lanes("purple", 1)
    c.recolour("yellow", "red", "GGR", 2.75)
    c.slalom(1)
    c.recolour("orange", "green", "GOO", -2.75)
    c.end()


@course(2, 8, "targets guarding stars, in traffic")
def r2_8(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.gun_gates([("purple", 0.0, 8.0)], 0.0)
    c.traffic("G", 3.0, 4, 1)
    c.targets("GPG", 0.0, lead=26)
    c.take(2, 0.0, lead=1)
    c.traffic("RP", 2.5, 5, -1, lead=12)
    c.gun_gates([("orange", 0.0, 8.0)], 0.0, lead=8)
    c.targets("BBO", 2.75, lead=26)
    c.take(3, 3.0, lead=1)
    c.traffic("OG", 2.0, 6, 1, lead=12)
    c.shoot("green", "RGR", 0.0)
    c.crossings([("GR", 2.4, 6), ("B", 1.8, 6)], m=1)
    c.trap("blue", "green", "RRB", -1)
    c.crossings([("RB", 2.4, 7), ("GB", 2.4, 6)], m=-1)
    c.dodge(1)
    c.shoot("pink", "BNB", 0.0)
    c.crossings([("NG", 2.2, 7)], m=1)
    c.shoot("blue", "GBG", 0.0)
    c.crossings([("BY", 2.4, 6)], m=-1)
    c.gate_lanes("red", -1)
    c.shoot("yellow", "GGY", 2.75)
    c.end()


@course(2, 9, "a long mixed section")
def r2_9(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.gates("yellow")
    c.wall_row("RRRYYRRR", 0.0)
    c.gun_gates([("red", -2.0, 4.0), ("green", 2.0, 4.0)], 2.0)
    c.targets("RGG", 2.75)
    c.traffic("YB", 3.0, 5, -1, lead=12)
    c.spin(-1, 2.5, color="blue")
    c.hole(1, 16, keep=3.0)
    c.take(2, 3.3, lead=2)
    c.gates([("blue", -2.0, 4.0), ("yellow", 2.0, 4.0)], x=-2.0, lead=8)
    c.wall_row("BBBBYYYY", -2.0)
    c.gun_gates([("yellow", 0.0, 8.0)], -2.75)
    c.targets("YBB", -2.75)
    c.traffic("RGB", 3.3, 5, 1, lead=12)
    c.spin(1, -2.5, color="red", speed=-150.0)
    c.hole(0, 16, keep=2.0)
    c.take(3, 0.0, lead=1)
    c.crossings([("RG", 2.4, 6), ("B", 1.8, 7)], m=-1)
    c.trap("pink", "blue", "BNN", 1)
    c.sweep(0.0, -2.5, arm=3.6, speed=150.0, color="green")
    c.ledges(-1)
    c.crossings([("GY", 2.2, 7)], m=1)
    c.recolour("blue", "orange", "BOB", 0.0)
    c.gate_lanes("green", 1)
    c.sweep(0.0, 2.5, arm=3.6, speed=-160.0, color="red")
    c.end()


@course(2, 10, "level 2 exam")
def r2_10(c):
    c.straight(14)
    c.take(1, 0.0, lead=8)
    c.gates([("pink", -2.0, 4.0), ("orange", 2.0, 4.0)], x=2.0)
    c.wall_row("NNNNOOOO", 2.0)
    c.gun_gates([("pink", -2.0, 4.0), ("orange", 2.0, 4.0)], -2.0)
    c.targets("NOO", -2.75)
    c.traffic("OB", 2.5, 5, 1, lead=12)
    c.gun_gates([("blue", 0.0, 8.0)], -2.0, lead=6, after=0.0)
    c.fire(-2.75, c.z + 3.0, c.z + 5.0)
    c.gun_gates([("green", -2.0, 4.0), ("orange", 2.0, 4.0)], -2.75, lead=6, after=0.0)
    c.targets("GNN", -2.75, lead=22, fire=None)
    c.take(2, -3.3, lead=3)
    c.spin(1, -2.0, color="green", speed=180.0, arm=3.0)
    c.gates("green", lead=6)
    c.traffic("GRB", 3.0, 6, -1, lead=12)
    c.wall_row("GGGGGRRR", -1.5, lead=8)
    c.hole(-1, 16, keep=2.5, x_ball=-2.75)
    c.take(3, -2.75, lead=0.5)
    c.spin(-1, 2.5, color="red", speed=-200.0)
    c.gate_lanes("blue", 1)
    c.trap("yellow", "red", "RRY", 1)
    c.dodge(-1)
    c.crossings([("BR", 2.6, 6), ("GY", 2.4, 6)], m=-1)
    c.sweep(0.0, 2.5, arm=3.6, speed=-170.0, color="red")
    c.ledges(1, keep=2.0, length=12.0)
    c.split("red", "blue", -1)
    c.spin(1, -2.0, arm=3.0, speed=210.0)
    c.sweep(-2.0, 2.0, arm=3.4, speed=-190.0, color="green")
    c.shoot("pink", "GNG", 0.0)
    c.end()


@course(3, 1, "a ferry across a gap")
def r3_1(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.ferry(8.0)
    c.straight(20)
    c.ferry(10.0, speed=4.0, star=2)
    c.straight(20)
    c.take(3, 3.3)
    c.slalom(1)
    c.ferry(8.0, speed=3.0, side=1)
    c.dodge(-1)
    c.ferry(10.0, speed=4.0)
    c.gate_lanes("blue", 1)
    c.ferry(8.0, speed=4.0, side=1)
    c.straight(8)
    c.ferry(10.0, speed=3.0)
    c.ledges(-1)
    c.ferry(8.0, speed=4.0, side=1)
    c.shoot("green", "BGB", 0.0)
    c.ferry(10.0, speed=4.0)
    c.split("red", "yellow", 1)
    c.ferry(8.0, speed=3.0, side=1)
    c.shove(-1)
    c.dodge(1)
    c.ferry(10.0, speed=4.0, side=1)
    c.slalom(-1)
    c.end()


@course(3, 2, "ferries in traffic")
def r3_2(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.traffic("G", 3.0, 5, 1, lead=10)
    c.ferry(8.0)
    c.traffic("RB", 3.0, 6, -1, lead=10)
    c.ferry(10.0, speed=4.0, side=1, star=2)
    c.traffic("BG", 3.0, 6, 1, lead=10)
    c.ferry(8.0, speed=4.0)
    c.take(3, 3.3, lead=8)
    c.traffic("RGB", 4.5, 6, -1, lead=10)
    c.crossings([("RG", 2.4, 8), ("B", 1.6, 8)], m=1)
    c.ferry(10.0, speed=4.0, side=1)
    c.traffic("GB", 2.0, 8, -1)
    c.ferry(8.0, speed=3.0)
    c.gate_lanes("green", -1)
    c.crossings([("GR", 2.4, 9), ("BR", 2.4, 8)], m=-1)
    c.ferry(10.0, speed=4.0)
    c.traffic("RB", 2.2, 9, 1)
    c.ferry(8.0, speed=4.0, side=1)
    c.dodge(1)
    c.crossings([("BGR", 3.3, 8), ("R", 1.5, 9)], m=1)
    c.ferry(10.0, speed=3.0)
    c.traffic("GB", 2.0, 10, 1)
    c.ferry(8.0, speed=4.0)
    c.shove(1)
    c.traffic("RG", 2.4, 9, -1)
    c.ferry(10.0, speed=4.0, side=1)
    c.slalom(1)
    c.dodge(-1)
    c.end()


@course(3, 3, "a turning platform that sends the ball on in line")
def r3_3(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.turn(1)
    c.straight(20)
    c.take(2, -3.0, lead=8)
    c.turn(1)
    c.wall_row("RRR..RRR", 0.0, lead=10)
    c.take(3, 3.3, lead=8)
    c.dodge(1)
    c.turn(1)
    c.gate_lanes("green", -1)
    c.turn(-1)
    c.ledges(1)
    c.turn(1)
    c.shoot("red", "GRG", 0.0)
    c.turn(-1)
    c.split("yellow", "blue", 1)
    c.turn(1)
    c.crossings([("RY", 2.4, 8)], m=1)
    c.turn(-1)
    c.shove(-1)
    c.dodge(1)
    c.turn(1)
    c.slalom(-1)
    c.end()


@course(3, 4, "gaps, ferries and gates")
def r3_4(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.gates("blue")
    c.ferry(8.0)
    c.wall_row("RRRBBBBB", 1.5)
    c.hole(-1, 16, keep=3.0, x_ball=-2.5)
    c.take(2, -3.0, lead=1)
    c.gates([("red", -2.0, 4.0), ("blue", 2.0, 4.0)], x=-2.0, lead=10)
    c.ferry(10.0, speed=4.0, side=1)
    c.wall_row("BBBBRRRR", 2.0)
    c.hole(1, 16, keep=2.0, x_ball=3.0)
    c.take(3, 3.0, lead=0.5)
    c.ferry(8.0, speed=3.0)
    c.gate_lanes("red", 1)
    c.ferry(10.0, speed=4.0, side=1)
    c.split("green", "blue", -1)
    c.ledges(1)
    c.ferry(8.0, speed=4.0)
    c.gates("yellow")
    c.ferry(10.0, speed=3.0, side=1)
    c.shove(1)
    c.split("pink", "orange", 1)
    c.ferry(8.0, speed=4.0)
    c.hole(-1, 16, keep=2.5, x_ball=-2.75)
    c.gate_lanes("purple", -1)
    c.ferry(8.0, speed=3.0, side=-1)
    c.dodge(-1)
    c.ferry(8.0, speed=3.0)
    c.slalom(1)
    c.end()


@course(3, 5, "fast traffic and narrow ledges")
def r3_5(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.traffic("R", 2.0, 8, 1)
    c.hole(0, 16, keep=2.5)
    c.traffic("GB", 2.5, 9, -1)
    c.hole(-1, 16, keep=2.5, x_ball=-2.75)
    c.take(2, -2.75, lead=0.5)
    c.traffic("RG", 2.5, 9, 1)
    c.hole(1, 18, keep=2.0, x_ball=3.0)
    c.take(3, 3.0, lead=0.5)
    c.traffic("BRG", 4.5, 10, -1)
    c.ledges(1, keep=2.0)
    c.crossings([("RG", 2.0, 9), ("B", 1.4, 10)], m=-1)
    c.hole(0, 18, keep=2.0)
    c.crossings([("GB", 2.0, 10), ("RB", 2.0, 9), ("G", 1.3, 10)], m=1)
    c.ledges(-1, keep=2.0)
    c.dodge(1)
    c.crossings([("BRG", 3.0, 10), ("RG", 2.0, 10)], m=-1)
    c.ledges(1, keep=2.0, length=14.0)
    c.crossings([("GR", 1.8, 10), ("B", 1.2, 10)], m=1)
    c.hole(0, 20, keep=2.0)
    c.dodge(-1)
    c.crossings([("RB", 2.0, 9)], m=1)
    c.end()


@course(3, 6, "the gun and the ferries")
def r3_6(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.gun_gates([("orange", 0.0, 8.0)], 0.0)
    c.targets("OOO", 0.0, lead=30)
    c.ferry(8.0)
    c.targets("GOG", 0.0, lead=30)
    c.take(2, 0.0, lead=1)
    c.ferry(10.0, speed=4.0, side=1)
    c.gun_gates([("green", -2.0, 4.0), ("pink", 2.0, 4.0)], 2.0, lead=8)
    c.targets("GGN", 2.75, lead=30)
    c.take(3, 3.2, lead=1)
    c.shoot("blue", "RBR", 0.0)
    c.ferry(8.0, speed=3.0)
    c.trap("green", "red", "RGG", -1)
    c.ferry(10.0, speed=4.0, side=1)
    c.recolour("pink", "yellow", "NYN", 0.0)
    c.ferry(8.0, speed=4.0)
    c.shoot("red", "RGG", -2.75)
    c.gate_lanes("blue", 1)
    c.ferry(10.0, speed=3.0, side=1)
    c.trap("orange", "purple", "POO", 1)
    c.ferry(8.0, speed=4.0)
    c.shoot("green", "OOG", 2.75)
    c.ferry(10.0, speed=4.0, side=1)
    c.dodge(1)
    c.trap("blue", "green", "GBB", -1)
    c.ferry(8.0, speed=3.0, side=1)
    c.slalom(-1)
    c.end()


@course(3, 7, "spinning bars by the ferries")
def r3_7(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.spin(-1, 2.5)
    c.ferry(8.0, lead=12)
    c.spin(1, -2.5, speed=-150.0)
    c.ferry(10.0, speed=4.0, side=1, star=2, lead=12)
    c.spin(-1, 2.5, color="blue", speed=200.0)
    c.spin(1, -2.5, color="green", speed=-200.0)
    c.ferry(8.0, speed=4.0, lead=12)
    c.take(3, 3.3, lead=8)
    c.sweep(0.0, 2.5, arm=3.6, speed=140.0, color="red")
    c.ferry(8.0, speed=3.0, side=1)
    c.sweep(0.0, -2.5, arm=3.6, speed=-160.0, color="blue")
    c.ferry(10.0, speed=4.0)
    c.gates("green")
    c.sweep(-3.75, 1.0, arm=4.2, speed=170.0, color="red")
    c.ferry(8.0, speed=4.0, side=1)
    c.sweep(3.75, -1.0, arm=4.2, speed=-170.0, color="blue")
    c.ferry(10.0, speed=3.0)
    c.dodge(-1)
    c.sweep(0.0, 2.5, arm=3.6, speed=200.0, color="red")
    c.ferry(8.0, speed=4.0, side=1)
    c.sweep(-2.0, 2.0, arm=3.4, speed=-210.0, color="blue")
    c.ferry(10.0, speed=4.0)
    c.sweep(2.0, -2.0, arm=3.4, speed=220.0, color="red")
    c.ferry(8.0, speed=3.0, side=1)
    c.gates("yellow")
    c.sweep(0.0, -2.5, arm=3.6, speed=150.0, color="red")
    c.ferry(10.0, speed=4.0)
    c.dodge(1)
    c.sweep(0.0, 2.5, arm=3.6, speed=-190.0, color="blue")
    c.ferry(8.0, speed=4.0, side=1)
    c.sweep(-2.0, 2.0, arm=3.4, speed=-190.0, color="green")
    c.ferry(10.0, speed=3.0)
    c.gates("blue")
    c.sweep(2.0, -2.0, arm=3.4, speed=210.0, color="red")
    c.ferry(8.0, speed=4.0, side=1)
    c.slalom(1)
    c.shove(-1)
    c.end()


@course(3, 8, "a colour puzzle: three gates, three walls")
def r3_8(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.gates([("red", -2.75, 2.5), ("green", 0.0, 2.5), ("blue", 2.75, 2.5)], x=0.0)
    c.wall_row("RRRGGBBB", 0.0)
    c.gates([("blue", -2.75, 2.5), ("red", 0.0, 2.5), ("green", 2.75, 2.5)], x=2.75, lead=10)
    c.wall_row("RRBBBBGG", 3.0, depth=2)
    c.gates([("green", -2.75, 2.5), ("blue", 0.0, 2.5), ("red", 2.75, 2.5)], x=-2.75, lead=14)
    c.wall_row("GGRRRRBB", -3.0, star=(2, -3.3))
    c.gates([("yellow", -2.75, 2.5), ("purple", 0.0, 2.5), ("white", 2.75, 2.5)], x=0.0, lead=10)
    c.wall_row("WWWPPYYY", 0.0)
    c.wall_row("YYPPPPWW", 0.5, lead=10)
    c.gates([("white", -2.75, 2.5), ("yellow", 0.0, 2.5), ("purple", 2.75, 2.5)], x=2.75, lead=10)
    c.wall_row("WWWYYYPP", 3.0, star=(3, 3.4))
    c.gates([("red", -2.75, 2.5), ("blue", 0.0, 2.5), ("green", 2.75, 2.5)], x=-2.75, lead=10)
    c.wall_row("RRRGGGBB", -2.5)
    c.gates([("green", -2.75, 2.5), ("red", 0.0, 2.5), ("blue", 2.75, 2.5)], x=0.0, lead=10)
    c.wall_row("BBRRRRGG", 0.0, depth=2)
    c.gates([("blue", -2.75, 2.5), ("green", 0.0, 2.5), ("red", 2.75, 2.5)], x=2.75, lead=10)
    c.wall_row("GGGBBRRR", 2.5)
    c.gate_lanes("pink", 1)
    c.gate_lanes("black", -1)
    c.split("white", "yellow", 1)
    c.split("orange", "purple", -1)
    c.gates([("pink", -2.75, 2.5), ("white", 0.0, 2.5), ("black", 2.75, 2.5)], x=0.0, lead=10)
    c.wall_row("KKWWWWNN", 0.0)
    c.gates([("white", -2.75, 2.5), ("black", 0.0, 2.5), ("pink", 2.75, 2.5)], x=2.75, lead=10)
    c.wall_row("WWWKKNNN", 2.5, depth=2)
    c.gates([("black", -2.75, 2.5), ("pink", 0.0, 2.5), ("white", 2.75, 2.5)], x=-2.75, lead=10)
    c.wall_row("KKKNNWWW", -2.5)
    c.gate_lanes("green", 1)
    c.gate_lanes("red", -1)
    c.split("blue", "yellow", 1)
    c.gate_lanes("purple", -1)
    c.split("pink", "orange", 1)
    c.dodge(1)
    c.gates([("green", -2.75, 2.5), ("white", 0.0, 2.5), ("purple", 2.75, 2.5)], x=2.75, lead=10)
    c.wall_row("WWWGGPPP", 2.5)
    c.gates([("purple", -2.75, 2.5), ("green", 0.0, 2.5), ("white", 2.75, 2.5)], x=0.0, lead=10)
    c.wall_row("PPWGGGWW", 0.0, depth=2)
    c.gates([("white", -2.75, 2.5), ("purple", 0.0, 2.5), ("green", 2.75, 2.5)], x=-2.75, lead=10)
    c.wall_row("WWWGGPPP", -2.5)
    c.split("green", "white", -1)
    c.gate_lanes("yellow", 1)
    c.end()


@course(3, 9, "marathon")
def r3_9(c):
    c.straight(20)
    c.take(1, 0.0, lead=8)
    c.gates("pink")
    c.wall_row("GGNNNNGG", 0.0)
    c.traffic("NB", 2.5, 7, 1)
    c.ferry(8.0)
    c.gun_gates([("blue", 0.0, 8.0)], 0.0)
    c.targets("NBN", 0.0, lead=30)
    c.spin(-1, 2.5, color="blue")
    c.turn(1)
    c.hole(1, 16, keep=2.5, x_ball=2.75)
    c.take(2, 2.75, lead=0.5)
    c.gates([("green", -2.0, 4.0), ("pink", 2.0, 4.0)], x=-2.0, lead=8)
    c.wall_row("GGGGNNNN", -2.0)
    c.ferry(10.0, speed=4.0, side=1)
    c.traffic("GRB", 3.6, 8, -1)
    c.spin(1, -2.5, color="red", speed=-180.0)
    c.gun_gates([("red", -2.0, 4.0), ("green", 2.0, 4.0)], -2.0, lead=8)
    c.targets("RGG", -2.75, lead=30)
    c.take(3, -3.3, lead=1)
    c.crossings([("GB", 2.2, 8), ("RG", 2.2, 9)], m=1)
    c.sweep(0.0, -2.5, arm=3.6, speed=160.0, color="red")
    c.ferry(8.0, speed=3.0)
    c.turn(-1)
    c.recolour("blue", "yellow", "BYB", 0.0)
    c.gate_lanes("orange", -1)
    c.ledges(1, keep=2.0)
    c.ferry(10.0, speed=4.0, side=1)
    c.trap("pink", "blue", "BNN", 1)
    c.sweep(0.0, 2.5, arm=3.6, speed=-170.0, color="blue")
    c.crossings([("BRG", 3.0, 9)], m=-1)
    c.turn(1)
    c.split("red", "blue", 1)
    c.ferry(8.0, speed=4.0)
    c.shoot("green", "YGY", 0.0)
    c.traffic("GB", 2.4, 9, 1)
    c.ferry(10.0, speed=4.0, side=1)
    c.dodge(-1)
    c.end()


@course(3, 10, "final exam")
def r3_10(c):
    c.straight(30)
    c.take(1, 0.0, lead=8)
    c.gates([("black", -2.0, 4.0), ("white", 2.0, 4.0)], x=-2.0)
    c.wall_row("KKKKWWWW", -2.0)
    c.ferry(8.0, speed=4.0)
    c.traffic("KWR", 3.6, 8, 1)
    c.turn(1)
    c.gun_gates([("purple", 0.0, 8.0)], 0.0)
    c.targets("KPK", 0.0, lead=30)
    c.hole(-1, 16, keep=2.0, x_ball=-3.0)
    c.take(2, -3.0, lead=0.5)
    c.spin(1, -2.5, color="white", speed=-200.0)
    c.gates([("white", 2.0, 4.0)], x=2.0, lead=10)
    c.wall_row("KKKKKWWW", 2.5)
    c.ferry(10.0, speed=4.0, side=1)
    c.gun_gates([("black", 0.0, 8.0)], 0.0, lead=10, after=0.0)
    c.fire(2.75, c.z + 8.0, c.z + 10.0)
    c.gun_gates([("pink", -2.0, 4.0), ("orange", 2.0, 4.0)], 2.75, lead=10, after=0.0)
    c.targets("NNO", 2.75, lead=22, fire=None)
    c.take(3, 3.3, lead=2)
    c.sweep(0.0, -2.5, arm=3.6, speed=180.0, color="red")
    c.ferry(8.0, speed=4.0, side=1)
    c.gate_lanes("green", 1)
    c.crossings([("RB", 2.0, 9), ("GR", 2.2, 10)], m=-1)
    c.recolour("yellow", "blue", "YBY", 0.0)
    c.turn(1)
    c.dodge(1)
    c.ledges(-1, keep=2.0)
    c.ferry(10.0, speed=4.0)
    c.trap("red", "green", "GRR", -1)
    c.slalom(-1)
    c.sweep(0.0, 2.5, arm=3.6, speed=-200.0, color="blue")
    c.split("purple", "orange", 1)
    c.crossings([("PB", 2.6, 8), ("WG", 2.4, 9)], m=1)
    c.ferry(8.0, speed=3.0, side=1)
    c.sweep(0.0, -2.5, arm=3.6, speed=190.0, color="green")
    c.shove(-1)
    c.ferry(10.0, speed=4.0)
    c.shoot("pink", "GNG", 0.0)
    c.end()


def generate(only=None):
    os.makedirs(os.path.join(ASSETS, "scenes"), exist_ok=True)
    # Every course is laid out before anything is written, so a faulty course leaves the assets as
    # they were, and the templates gathered from all rounds are written once.
    docs = []
    for (level, number), (title, fn) in sorted(ROUNDS.items()):
        if only and (level, number) not in only:
            continue
        c = Course(level, number)
        fn(c)
        doc = c.to_json(title)
        docs.append(((level, number), doc))
        print("round %d-%d: finish at z %.0f, %.1f s, %d objects" % (level, number, c.finish_z, c.finish_z / c.speed, len(doc["objects"])))
    for (level, number), doc in docs:
        path = os.path.join(ASSETS, "scenes", "round_%d_%d.json" % (level, number))
        jsonfmt.write(path, doc)


def write_build_list():
    scenes = ["scenes/menu.json"]
    for level in (1, 2, 3):
        for number in range(1, 11):
            have = (level, number) in ROUNDS
            scenes.append("scenes/round_%d_%d.json" % (level, number) if have else "scenes/test_round.json")
    doc = {"comment": "Scenes in build-index order: 0 the menu, 1 to 30 the rounds in round-number order.",
           "scenes": scenes}
    jsonfmt.write(os.path.join(ASSETS, "build.json"), doc, step=2)


if __name__ == "__main__":
    try:
        generate()
    except CourseError as e:
        sys.exit("gen_rounds: " + str(e))
    write_build_list()
