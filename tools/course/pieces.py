"""A round under construction: its objects and the autopilot's route, and the pieces it is built
from. Each piece is one template instance, with the template's parameters as plain keys, so that a
wall block is one line of scene data."""
import random

from .rules import ALIKE, COLORS, LENGTH, SPEED, STEER


def traffic_kind(color, speed):
    return {"template": "traffic_spawner", "colour": color, "speed": speed}


def ferry_kind(gap, speed):
    """Ferries whose deck spans a gap of `gap` along the course (its own x once a spawner turns
    it to travel sideways)."""
    return {"template": "ferry_spawner", "span": round(gap - 0.2, 2), "speed": speed}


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
    HINT_PLACES = {"joystick": {"anchor": [0, 0], "pivot": [0, 0], "offset": [60, 560], "size": [560, 100],
                                "handed": True},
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
                "comment": "Round %d-%d: %s. Generated by tools/gen_rounds.py from tools/rounds/level%d.py; edit that, "
                           "not this file." % (self.level, self.number, title, self.level),
                "route": self.route, "objects": objs}
