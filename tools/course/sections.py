"""Sections of course laid from a cursor, and short phrases of one idea built from them: what the
round files in tools/rounds/ call."""
import math

from .pieces import Round, ferry_kind, traffic_kind
from .rules import ALIKE, BALL_R, COLORS, DODGE_POOL, HALF_W, LAG_PER_ROW, LETTER, mirror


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
