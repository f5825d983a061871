#!/usr/bin/env python3
"""Builds the 30 round scenes (assets/scenes/round_L_R.json) and the build list from short course
descriptions. Run from anywhere: python3 tools/gen_rounds.py. The output is committed.

Every course runs along +z from the ball at z 0. A round is laid out with a cursor: each piece
takes the course from the cursor on, places its objects and adds the autopilot waypoints that
play it, then moves the cursor past itself. Moving hazards (traffic, spinners, ferries) are placed
from the ball's arrival time, which is known because the ball drives forward at a constant speed:
the route then picks the side-to-side position with the most clearance.
"""
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")

# Ball and camera forward speed, steering speed, by level.
SPEED = {1: 8, 2: 10, 3: 12}
STEER = {1: 7, 2: 8, 3: 9}

COLORS = {"Y": "yellow", "R": "red", "W": "white", "K": "black", "P": "purple",
          "O": "orange", "G": "green", "N": "pink", "B": "blue"}

BALL_R = 0.5
HALF_W = 4.0  # half the width of the ordinary ground strip
PALETTE_SLOTS = ("yellow", "orange", "red", "blue", "pink", "green", "purple", "black", "white")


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
        self.prototypes = []
        self.route = []
        self.names = {}
        self.z = 0.0
        self.stars = {}
        self.finish_z = None
        self.color = "white"  # the ball's colour along the route, for checks
        self.proto_names = set()
        self.armed = False  # the round has gun gates

    # ---- bookkeeping -------------------------------------------------------------------------
    def name(self, base):
        n = self.names.get(base, 0) + 1
        self.names[base] = n
        return base if n == 1 and base in ("Finish", "StopWall") else "%s%d" % (base, n)

    def t_at(self, z):
        """Seconds after the go button at which the ball reaches z."""
        return z / self.speed

    def way(self, z, x, fire=False):
        if self.route and z < self.route[-1]["z"]:
            raise CourseError("round %d-%d: waypoint z %.2f after %.2f" % (self.level, self.number, z, self.route[-1]["z"]))
        if abs(x) > 12:
            raise CourseError("round %d-%d: waypoint x %.2f off the course" % (self.level, self.number, x))
        w = {"z": round(z, 3), "x": round(x, 3)}
        if fire:
            w["fire"] = True
        self.route.append(w)

    def last_x(self):
        return self.route[-1]["x"] if self.route else 0.0

    def move_to(self, x, z_from=None, slope=0.5):
        """Steers to x starting at z_from (default the cursor), no steeper than `slope` sideways
        per unit forward; returns the z at which x is reached."""
        z0 = self.z if z_from is None else z_from
        x0 = self.last_x()
        self.way(z0, x0)
        z1 = z0 + max(abs(x - x0) / slope, 0.5)
        self.way(z1, x)
        return z1

    # ---- static pieces -----------------------------------------------------------------------
    def ground(self, z0, z1, x=0.0, width=8.0):
        self.objects.append({"template": "ground", "name": self.name("Ground"),
                             "position": [x, -0.5, (z0 + z1) / 2], "scale": [width, 1, z1 - z0]})

    def gate(self, z, color, x=0.0, width=8.0):
        self.objects.append({"template": "color_gate", "name": self.name(tag_of(color) + "Gate"),
                             "position": [x, 1.5, z], "scale": [width, 3, 0.3],
                             "renderer": {"material": color + "Gate"},
                             "scripts": [{"type": "ColorChanger", "fields": {"selectedColor": color}}]})

    def gun_gate(self, z, color, x=0.0, width=8.0):
        self.armed = True
        self.objects.append({"template": "gun_gate", "name": self.name(tag_of(color) + "GunGate"),
                             "position": [x, 1.5, z], "scale": [width, 3, 0.3],
                             "renderer": {"material": color + "Gate"},
                             "scripts": [{"type": "ColorGunChanger", "fields": {"selectedColor": color}}]})

    def block(self, x, z, color, base="Block"):
        self.objects.append({"template": "wall_block", "name": self.name(tag_of(color) + base),
                             "tag": tag_of(color), "position": [x, 0.5, z],
                             "renderer": {"material": color},
                             "scripts": [{"type": "Destroyer", "fields": {"colorName": color}}]})

    def wall(self, z, pattern, x0=-3.5, depth=1):
        """A row of light colour blocks, one per letter of `pattern` from x0 in steps of 1
        ('.' leaves a hole). `depth` rows one behind the other."""
        for d in range(depth):
            for i, ch in enumerate(pattern):
                if ch != ".":
                    self.block(x0 + i, z + d, COLORS[ch])

    def target(self, z, x, color, width=3.0):
        self.objects.append({"template": "target", "name": self.name(tag_of(color) + "Target"),
                             "tag": tag_of(color), "position": [x, 1, z], "scale": [width, 2, 1],
                             "renderer": {"material": color},
                             "scripts": [{"type": "Destroyer", "fields": {"colorName": color}}]})

    def static_wall(self, z, x, width, depth=1.0):
        self.objects.append({"template": "static_wall", "name": self.name("StaticWall"),
                             "position": [x, 1.5, z], "scale": [width, 3, depth]})

    def star(self, k, x, z):
        if k in self.stars:
            raise CourseError("round %d-%d: star %d twice" % (self.level, self.number, k))
        self.stars[k] = (x, z)
        self.objects.append({"template": "star", "name": "Star%d" % k, "tag": "Star%d" % k,
                             "position": [x, 0.9, z]})

    # ---- moving pieces -----------------------------------------------------------------------
    def prototype(self, obj):
        """A copy source for a spawner: a child of an inactive holder, so it never plays itself
        while its copies (made without a parent) do."""
        if obj["name"] not in self.proto_names:
            self.proto_names.add(obj["name"])
            self.prototypes.append(obj)
        return "Prototypes/" + obj["name"]

    def traffic_proto(self, color, speed):
        return self.prototype({"template": "moving_block", "name": "%sTraffic%d" % (tag_of(color), speed),
                               "tag": tag_of(color), "renderer": {"material": color},
                               "scripts": [{"type": "MovingBlock", "fields": {"forceSpeed": speed}},
                                           {"type": "Destroyer", "fields": {"colorName": color}}]})

    def spawner(self, z, x, direction, source, interval, y=0.0):
        """direction +1 sends copies toward +x, -1 toward -x."""
        self.objects.append({"template": "spawner", "name": self.name("Spawner"),
                             "position": [x, y, z], "rotation": [0, 90 * direction, 0],
                             "scripts": [{"type": "MovingCrasher",
                                          "fields": {"blockObjet": source, "spawnTimeBlock": interval}}]})

    def sweeper(self, z, x, length=4.0, y=1.5, height=3.0):
        self.objects.append({"template": "sweeper", "name": self.name("Sweeper"),
                             "position": [x, y, z], "scale": [1, height, length]})

    def spinner(self, z, pivot_x, arm, speed, color, phase=0.0):
        """A bar of `arm` units turning about a post at pivot_x; the bar destroys a ball of another
        colour. Positive speed turns +z toward +x."""
        self.objects.append({"name": self.name("Spinner"), "position": [pivot_x, 0, z], "rotation": [0, phase, 0],
                             "scripts": [{"type": "RotationScript", "fields": {"speed": speed}}],
                             "children": [
                                 {"name": "Post", "position": [0, 0.75, 0], "scale": [0.5, 1.5, 0.5],
                                  "renderer": {"mesh": "cylinder", "material": "metal"}},
                                 {"name": "Bar", "tag": tag_of(color), "position": [0, 0.5, arm / 2 + 0.25],
                                  "scale": [0.5, 0.6, arm], "renderer": {"mesh": "box", "material": color},
                                  "collider": {"shape": "box"}, "body": {"type": "kinematic"},
                                  "scripts": [{"type": "Destroyer", "fields": {"colorName": color}}]}]})

    def ferry_proto(self, length, width, speed):
        return self.prototype({"name": "Ferry%dx%dAt%d" % (round(width * 10), round(length * 10), speed),
                               "collider": {"shape": "box", "size": [width, 0.4, length], "center": [0, -0.2, 0]},
                               "body": {"type": "kinematic"},
                               "scripts": [{"type": "MovingBlock", "fields": {"forceSpeed": int(speed), "DirectionName": "forward"}}],
                               "children": [
                                   {"name": "Deck", "position": [0, -0.2, 0], "scale": [width, 0.4, length],
                                    "renderer": {"mesh": "box", "material": "metal"}},
                                   {"name": "Carry", "position": [0, 0.6, 0],
                                    "collider": {"shape": "box", "size": [width, 1.2, length], "trigger": True},
                                    "scripts": [{"type": "AttachToObjects"}]}]})

    # ---- assembly ----------------------------------------------------------------------------
    def finish(self, z):
        self.finish_z = z
        self.objects.append({"template": "finish", "name": "Finish", "position": [0, 2, z]})
        self.objects.append({"template": "static_wall", "name": "StopWall", "position": [0, 1.5, z + 6]})

    def check(self):
        where = "round %d-%d" % (self.level, self.number)
        if sorted(self.stars) != [1, 2, 3]:
            raise CourseError(where + ": needs stars 1, 2 and 3")
        if self.finish_z is None:
            raise CourseError(where + ": no finish")
        seconds = self.finish_z / self.speed
        if not 30 <= seconds <= 90:
            raise CourseError(where + ": plays %.1f s" % seconds)
        if self.route[-1]["z"] < self.finish_z + 2:
            raise CourseError(where + ": the route stops before the finish")

    def to_json(self, title):
        self.check()
        length = self.finish_z + 20
        objs = list(self.objects)
        objs.append({"template": "ground_end", "name": "GroundEnd", "position": [0, -6, length / 2 - 20],
                     "scale": [140, 1, length + 80]})
        objs.append({"template": "sweeper", "name": "DebrisSweeper", "position": [0, -20, length / 2 - 20],
                     "scale": [200, 1, length + 120], "renderer": {"material": "hidden"}})
        ball = {"template": "ball", "name": "Ball",
                "scripts": [{"type": "BallPlayer", "fields": {"destroyedEffect": "CameraRig/Effect",
                                                              "playerSpeed": self.steer, "forceSpeed": self.speed}},
                            {"type": "PlayerController", "fields": {"gunIcon": "HUD/GunIcon",
                                                                    "playerSpeed": self.steer, "forceSpeed": self.speed}}]}
        if self.prototypes:
            objs.append({"name": "Prototypes", "active": False, "position": [0, -50, 0], "children": self.prototypes})
        objs.append(ball)
        objs.append({"template": "camera_rig", "name": "CameraRig",
                     "scripts": [{"type": "CameraMovement", "fields": {"forceSpeed": self.speed}}],
                     "children": [{"template": "effect", "name": "Effect", "position": [0, 0.5, 0]}]})
        restart = {"ui": {"button": {"arg": self.index}}}
        exit_ = {"ui": {"button": {"arg": 0}}}
        objs.append({"template": "hud", "name": "HUD",
                     "scripts": [{"type": "Manager", "fields": {"objectStar1": "Star1", "objectStar2": "Star2",
                                                                "objectStar3": "Star3"}}],
                     "overrides": {"PauseMenu/Panel/Restart": restart, "FinishMenu/Panel/Restart": restart,
                                   "GameOverMenu/Panel/Restart": restart, "PauseMenu/Panel/Exit": exit_,
                                   "FinishMenu/Panel/Exit": exit_, "GameOverMenu/Panel/Exit": exit_}})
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
        z_prev = self.route[-1]["z"] if self.route else 0.0
        z_start = z0 - abs(x - x_prev) / self.SLOPE
        if z_start < z_prev - 1e-6:
            raise CourseError("round %d-%d: no room to steer from x %.2f to %.2f before z %.2f"
                              % (self.level, self.number, x_prev, x, z0))
        if abs(x - x_prev) > 1e-6:
            self.way(z_start, x_prev)
        self.way(z0, x)
        if z1 > z0:
            self.way(z1, x)

    def room(self, x, lead, before):
        """`lead` lengthened so that the route can reach x `before` units ahead of the piece."""
        z_prev = self.route[-1]["z"] if self.route else 0.0
        need = z_prev - self.z + abs(x - self.last_x()) / self.SLOPE + before + 0.5
        return max(lead, need)

    def fire(self, x, z0, z1, every=6.4):
        """Holds x and fires single shots from z0 to z1. Each pulse of the fire flag is shorter
        than the ball's travel in one frame, so it yields one round at most: rounds fired on
        following frames meet one another and are removed before they reach anything."""
        self.hold(x, z0, z0)
        # `every` counts frames of travel; a fraction keeps the pulses from all falling between
        # the same two frames.
        step = self.speed / 60.0
        pulse = 0.8 * step
        z = z0 + 0.05
        while z + pulse < z1:
            self.way(z, x, fire=True)
            self.way(z + pulse, x)
            z += every * step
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
        self.check_lane(pattern, x, zw)
        self.hold(x, zw - 2.0, zw + depth + 0.5)
        if star:
            k, sx = star
            zs = zw + depth + 1.0 + abs(sx - x) / self.SLOPE
            self.star(k, sx, zs)
            self.hold(sx, zs, zs)
            after = max(after, zs - zw - depth + 1.0)
        self.floor(lead + depth + after)
        self.z += lead + depth + after

    def check_lane(self, pattern, x, zw):
        # The ball spans x +- 0.5: every block it may touch must be a hole or the ball's colour.
        for i, ch in enumerate(pattern):
            bx = -3.5 + i
            if abs(bx - x) < 0.5 + 0.5 + 0.3 and ch != "." and COLORS[ch] != self.color:
                raise CourseError("round %d-%d: the route at x %.2f meets a %s block at z %.1f"
                                  % (self.level, self.number, x, COLORS[ch], zw))

    def gates(self, specs, lead=5.0, after=2.0, x=None):
        """Gates across the ground: specs is [(colour, x, width)] or a colour for a full gate.
        The ball passes at x (default: the middle of the first gate) and takes that gate's colour."""
        if isinstance(specs, str):
            specs = [(specs, 0.0, 8.0)]
        lead = self.room(specs[0][1] if x is None else x, lead, 1.0)
        self.floor(lead + after)
        zg = self.z + lead
        taken = None
        for color, gx, w in specs:
            self.gate(zg, color, gx, w)
            px = gx if x is None else x
            if taken is None and abs(px - gx) <= w / 2 - 0.5:
                taken = color
        px = specs[0][1] if x is None else x
        if taken is None:
            raise CourseError("round %d-%d: x %.2f misses every gate" % (self.level, self.number, px))
        self.hold(px, zg - 1.0, zg + 1.0)
        self.color = taken
        self.z += lead + after

    def gun_gates(self, specs, x, lead=5.0, after=2.0):
        lead = self.room(x, lead, 1.0)
        self.floor(lead + after)
        zg = self.z + lead
        for color, gx, w in specs:
            self.gun_gate(zg, color, gx, w)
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
            raise CourseError("round %d-%d: x %.2f is off the ledge" % (self.level, self.number, bx))
        self.hold(bx, z0 - 1.0, z0 + length + 0.5)
        self.z = z0 + length

    def targets(self, lanes, x, gun=None, lead=26.0, after=3.0, fire=(18.0, 8.0)):
        """A row of three targets (lanes: three colour letters, '.' for none) filling the width;
        the ball shoots the one at x (a lane centre, -2.75, 0 or 2.75) and drives through."""
        lead = self.room(x, lead, fire[0] if fire else 2.0)
        self.floor(lead + 1 + after)
        zt = self.z + lead
        for ch, tx in zip(lanes, (-2.75, 0.0, 2.75)):
            if ch != ".":
                self.target(zt, tx, COLORS[ch], 2.5)
        if fire:
            self.fire(x, zt - fire[0], zt - fire[1])
        self.hold(x, zt - 1.0, zt + 1.5)
        self.z += lead + 1 + after

    def traffic(self, colors, interval, speed, side, lead=10.0, after=6.0, star=None, avoid=()):
        """Blocks crossing the ground at one line from a spawner at the side (side +1: they come
        from +x). colors is a string of letters cycled over the releases (one spawner per colour).
        The route crosses where it finds the most room; star=(k, 'gap') puts a star in the line."""
        self.floor(lead + after)
        zc = self.z + lead
        xs = 8.0 * side
        d = -side
        n = len(colors)
        # One spawner per colour, offset in time by their position: spawner j releases at
        # t = kT (all at once), so stagger them in space instead.
        blocks = []
        spacing = speed * interval / n
        for j, ch in enumerate(colors):
            src = self.traffic_proto(COLORS[ch], speed)
            sx = xs + side * spacing * j
            self.spawner(zc, sx, d, src, interval)
            blocks.append((sx, ch))
        self.sweeper(zc, -side * 8.5, length=4.0)
        t_mid = self.t_at(zc)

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

        def clearance(x):
            worst = 99.0
            span = (0.75 + BALL_R + 0.2) / self.speed
            steps = 12
            for i in range(steps + 1):
                t = t_mid - span + 2 * span * i / steps
                # Blocks of the ball's own colour are kept clear of too: they would shove it.
                for bx, ch in block_xs(t):
                    worst = min(worst, abs(bx - x) - 0.75 - BALL_R)
            return worst

        z_prev = self.route[-1]["z"] if self.route else 0.0
        reach = self.SLOPE * (zc - 2.5 - z_prev)
        lanes = [x / 4.0 for x in range(-12, 13)
                 if abs(x / 4.0 - self.last_x()) <= reach and all(abs(x / 4.0 - a) > 0.9 for a in avoid)]
        best = max(lanes, key=lambda x: (clearance(x), -abs(x - self.last_x())))
        if clearance(best) < 0.4:
            raise CourseError("round %d-%d: no room through the traffic at z %.1f" % (self.level, self.number, zc))
        self.hold(best, zc - 2.5, zc + 2.5)
        self.z += lead + after
        return best

    def spin(self, side, x, arm=3.2, speed=120.0, color="red", lead=10.0, after=4.0):
        """A bar turning about a post at the edge (side -1 left, +1 right); the ball passes at x,
        out of the bar's reach."""
        pivot = side * (HALF_W - 0.25)
        if abs(x - pivot) < arm + 0.25 + BALL_R + 0.4:
            raise CourseError("round %d-%d: x %.2f is in the bar's reach" % (self.level, self.number, x))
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
        length = gap - 0.2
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
            raise CourseError("round %d-%d: a ferry gap this early has no platform yet" % (self.level, self.number))
        xs = side * speed * (t_mid - k * interval)
        src = self.ferry_proto(length, 3.0, speed)
        # The spawn point stands 0.8 above its spawner: lower the spawner so decks lie flush.
        self.spawner((z0 + z1) / 2, xs, -side, src, interval, y=-0.8)
        self.sweeper((z0 + z1) / 2, -side * 14.0, length=gap + 2.0, y=0.0)
        self.hold(x_in, z0 - 3.0, z0 - 1.0)
        self.way(z1 + 1.0, x_out)
        if star:
            self.star(star, 0.0, (z0 + z1) / 2)
        self.z = z1 + after

    def turn(self, speed_deg, lead=6.0, after=6.0):
        """A turning disc on a wide pad: it carries the ball round and lets it go on its old heading."""
        lead = self.room(0.0, lead, 9.0)
        self.floor(lead)
        zc = self.z + lead + 8.5
        self.ground(zc - 8.5, zc + 8.5, 0.0, 17.0)
        self.objects.append({"template": "turning_platform", "name": self.name("TurningPlatform"),
                             "position": [0, 0, zc],
                             "scripts": [{"type": "RotationScript", "fields": {"speed": speed_deg}}]})
        self.hold(0.0, zc - 9.0, zc + 9.0)
        self.floor_from(zc + 8.5, after)
        self.z = zc + 8.5 + after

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
        # The level's shortest course: a run-out before the finish makes up the rest.
        shortest = {1: 250.0, 2: 460.0, 3: 730.0}[self.level]
        if self.z + run_in < shortest:
            self.straight(shortest - run_in - self.z)
        self.floor(run_in + 10)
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
    c.stone(-1.5, 5.0)
    c.straight(30)
    c.end()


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
    c.gates([("blue", -2.0, 4.0), ("purple", 2.0, 4.0)], lead=3.0, x=-2.0)
    c.wall_row("BBBBPPPP", -2.0)
    c.straight(20)
    c.end()


@course(1, 9, "a long mixed section")
def r1_9(c):
    c.straight(12)
    c.take(1, 0.0, lead=6)
    c.stone(-2.0, 4.0)
    c.gates("orange")
    c.wall_row("OOOOOOOO", 0.0)
    c.hole(1, 14, keep=4.0)
    c.wall_row("RRRROOOO", 2.0, lead=6)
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
    c.wall_row("RRNNNNRR", 0.0)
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
    c.targets("RRO", 2.75, lead=26)
    c.take(3, 3.0, lead=1)
    c.traffic("OG", 2.0, 6, 1, lead=12)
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
    c.end()


@course(3, 1, "a ferry across a gap")
def r3_1(c):
    c.straight(40)
    c.take(1, 0.0, lead=8)
    c.ferry(8.0)
    c.straight(20)
    c.ferry(10.0, speed=4.0, star=2)
    c.straight(20)
    c.take(3, 3.3)
    c.end()


@course(3, 2, "ferries in traffic")
def r3_2(c):
    c.straight(40)
    c.take(1, 0.0, lead=8)
    c.traffic("G", 3.0, 5, 1, lead=10)
    c.ferry(8.0)
    c.traffic("RB", 3.0, 6, -1, lead=10)
    c.ferry(10.0, speed=4.0, side=1, star=2)
    c.traffic("BG", 3.0, 6, 1, lead=10)
    c.ferry(8.0, speed=4.0)
    c.take(3, 3.3, lead=8)
    c.traffic("RGB", 4.5, 6, -1, lead=10)
    c.end()


@course(3, 3, "a turning platform that sends the ball on in line")
def r3_3(c):
    c.straight(30)
    c.take(1, 0.0, lead=8)
    c.turn(270.0)
    c.straight(20)
    c.take(2, -3.0, lead=8)
    c.turn(270.0)
    c.wall_row("RRR..RRR", 0.0, lead=10)
    c.take(3, 3.3, lead=8)
    c.end()


@course(3, 4, "gaps, ferries and gates")
def r3_4(c):
    c.straight(40)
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
    c.end()


@course(3, 5, "fast traffic and narrow ledges")
def r3_5(c):
    c.straight(30)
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
    c.end()


@course(3, 6, "the gun and the ferries")
def r3_6(c):
    c.straight(30)
    c.take(1, 0.0, lead=8)
    c.gun_gates([("orange", 0.0, 8.0)], 0.0)
    c.targets("OOO", 0.0, lead=30)
    c.ferry(8.0)
    c.targets("ROR", 0.0, lead=30)
    c.take(2, 0.0, lead=1)
    c.ferry(10.0, speed=4.0, side=1)
    c.gun_gates([("green", -2.0, 4.0), ("pink", 2.0, 4.0)], 2.0, lead=8)
    c.targets("GGN", 2.75, lead=30)
    c.take(3, 3.2, lead=1)
    c.end()


@course(3, 7, "spinning bars by the ferries")
def r3_7(c):
    c.straight(30)
    c.take(1, 0.0, lead=8)
    c.spin(-1, 2.5)
    c.ferry(8.0, lead=12)
    c.spin(1, -2.5, speed=-150.0)
    c.ferry(10.0, speed=4.0, side=1, star=2, lead=12)
    c.spin(-1, 2.5, color="blue", speed=200.0)
    c.spin(1, -2.5, color="green", speed=-200.0)
    c.ferry(8.0, speed=4.0, lead=12)
    c.take(3, 3.3, lead=8)
    c.end()


@course(3, 8, "a colour puzzle: three gates, three walls")
def r3_8(c):
    c.straight(30)
    c.take(1, 0.0, lead=8)
    c.gates([("red", -2.75, 2.5), ("green", 0.0, 2.5), ("blue", 2.75, 2.5)], x=0.0)
    c.wall_row("RRRGGBBB", 0.0)
    c.gates([("blue", -2.75, 2.5), ("red", 0.0, 2.5), ("green", 2.75, 2.5)], x=2.75, lead=10)
    c.wall_row("RRBBBBGG", 3.0, depth=2)
    c.gates([("green", -2.75, 2.5), ("blue", 0.0, 2.5), ("red", 2.75, 2.5)], x=-2.75, lead=14)
    c.wall_row("GGRRRRBB", -3.0, star=(2, -3.3))
    c.gates([("yellow", -2.75, 2.5), ("purple", 0.0, 2.5), ("orange", 2.75, 2.5)], x=0.0, lead=10)
    c.wall_row("OOOPPYYY", 0.0)
    c.wall_row("YYPPPPOO", 0.5, lead=10)
    c.gates([("orange", -2.75, 2.5), ("yellow", 0.0, 2.5), ("purple", 2.75, 2.5)], x=2.75, lead=10)
    c.wall_row("OOOYYYPP", 3.0, star=(3, 3.4))
    c.end()


@course(3, 9, "marathon")
def r3_9(c):
    c.straight(30)
    c.take(1, 0.0, lead=8)
    c.gates("pink")
    c.wall_row("RRNNNNRR", 0.0)
    c.traffic("NB", 2.5, 7, 1)
    c.ferry(8.0)
    c.gun_gates([("blue", 0.0, 8.0)], 0.0)
    c.targets("NBN", 0.0, lead=30)
    c.spin(-1, 2.5, color="blue")
    c.turn(270.0)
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
    c.end()


@course(3, 10, "final exam")
def r3_10(c):
    c.straight(30)
    c.take(1, 0.0, lead=8)
    c.gates([("black", -2.0, 4.0), ("white", 2.0, 4.0)], x=-2.0)
    c.wall_row("KKKKWWWW", -2.0)
    c.ferry(8.0, speed=4.0)
    c.traffic("KWR", 3.6, 8, 1)
    c.turn(270.0)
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
    c.end()


def generate(only=None):
    os.makedirs(os.path.join(ASSETS, "scenes"), exist_ok=True)
    for (level, number), (title, fn) in sorted(ROUNDS.items()):
        if only and (level, number) not in only:
            continue
        c = Course(level, number)
        fn(c)
        doc = c.to_json(title)
        path = os.path.join(ASSETS, "scenes", "round_%d_%d.json" % (level, number))
        with open(path, "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")
        print("round %d-%d: finish at z %.0f, %.1f s, %d objects" % (level, number, c.finish_z, c.finish_z / c.speed, len(doc["objects"])))


def write_build_list():
    scenes = ["scenes/menu.json"]
    for level in (1, 2, 3):
        for number in range(1, 11):
            have = (level, number) in ROUNDS
            scenes.append("scenes/round_%d_%d.json" % (level, number) if have else "scenes/test_round.json")
    doc = {"comment": "Scenes in build-index order: 0 the menu, 1 to 30 the rounds in round-number order.",
           "scenes": scenes}
    with open(os.path.join(ASSETS, "build.json"), "w") as f:
        json.dump(doc, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    try:
        generate()
    except CourseError as e:
        sys.exit("gen_rounds: " + str(e))
    write_build_list()
