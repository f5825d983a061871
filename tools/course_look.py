"""Each level's look and the scenery around a course: the sky, light and fog of the level, a valley
(or a sea of clouds) far below, which the renderer draws from the look's floorY, pillars that carry
the course down to it, and hills or clouds standing on it on both sides. gen_rounds.py calls dress() on every round it writes.

Scenery is only drawn: it has no collider, body or script, so it changes nothing in play. It is
laid from the round's own ground pieces, so it follows any course, and seeded by the round, so
regenerating gives the same scenes.
"""
import random

# Height of the valley floor (or the top of the clouds) that pillars stand on.
VALLEY_Y = -28.0

LOOKS = {
    # Level 1: a clear morning over green hills.
    1: {"zenith": "#3a78d6", "horizon": "#cfe6f7", "below": "#cfe6f7", "sun": "#c4bca8",
        "sunDirection": [0.42, 0.78, -0.46], "ambientUp": "#8f9fbd", "ambientDown": "#5c5a66",
        "shadow": "#061028",
        "materials": {"ground": "#5c667a", "groundEdge": "#434b5c", "valley": "#83b56c", "hill": "#5f9e57",
                      "hillFar": "#93bf90", "pillar": "#8c919c"}},
    # Level 2: a warm late afternoon over a desert of red rock.
    2: {"zenith": "#4a62b6", "horizon": "#f5d3ad", "below": "#f5d3ad", "sun": "#d8b692",
        "sunDirection": [0.62, 0.62, -0.48], "ambientUp": "#978fae", "ambientDown": "#684f4a",
        "shadow": "#2a0c18",
        "materials": {"ground": "#5d5872", "groundEdge": "#463f57", "valley": "#d8a571", "hill": "#c27a4e",
                      "hillFar": "#dbac86", "pillar": "#a07a62", "stone": "#b07656"}},
    # Level 3: dusk above a sea of clouds.
    3: {"zenith": "#1c2452", "horizon": "#ab9dd8", "below": "#ab9dd8", "sun": "#bdb6da",
        "sunDirection": [-0.40, 0.74, -0.54], "ambientUp": "#8189bc", "ambientDown": "#4d4669",
        "shadow": "#0b0622",
        "materials": {"ground": "#4e5673", "groundEdge": "#393f58", "valley": "#d2cbef", "cloud": "#ebe7fb",
                      "pillar": "#716d92", "hillFar": "#b9b0e0"}},
}

PILLAR_STEP = 26.0  # units between the pillars under a long piece of ground


def _r(v):
    return round(v, 2)


def _grounds(objects):
    """(x, top, z0, z1, width) of each piece of ground a ball rolls on."""
    out = []
    for o in objects:
        if o.get("template") != "ground" or "scale" not in o:
            continue
        x, y, z = o["position"]
        w, h, d = o["scale"]
        out.append((x, y + h / 2, z - d / 2, z + d / 2, w))
    return out


def _pillars(grounds, rng):
    objs = []
    for x, top, z0, z1, w in grounds:
        length = z1 - z0
        if length < 6 or w < 2:
            continue
        n = max(1, int(length // PILLAR_STEP))
        for k in range(n):
            z = z0 + (k + 0.5) * length / n
            bottom = top - 1.0
            height = bottom - VALLEY_Y
            width = min(2.6, w * 0.4)
            objs.append({"name": "Pillar%d" % (len(objs) // 2 + 1), "position": [_r(x), _r(VALLEY_Y + height / 2), _r(z)],
                         "scale": [_r(width), _r(height), _r(width)],
                         "renderer": {"mesh": "box", "material": "pillar"}})
            # A wider foot where it meets the valley.
            objs.append({"name": "PillarFoot%d" % (len(objs) // 2 + 1), "position": [_r(x), _r(VALLEY_Y + 0.6), _r(z)],
                         "scale": [_r(width * 1.8), 1.2, _r(width * 1.8)],
                         "renderer": {"mesh": "box", "material": "pillar"}})
    return objs


def _sides(level, z0, z1, rng):
    """Hills (levels 1 and 2) or cloud banks (level 3) on both sides, far enough out that they
    never stand in front of the course. No two of them meet: where two surfaces cross at a
    glancing angle far away, the pixel each one wins changes with the last bit of the depth
    arithmetic, which shows as flicker along the crossing."""
    objs = []
    placed = []  # (x, z, radius on the ground)

    def free(x, z, r):
        return all((x - px) ** 2 + (z - pz) ** 2 >= (r + pr + 2.0) ** 2 for px, pz, pr in placed[-24:])

    z = z0 - 40.0
    while z < z1 + 160.0:
        for side in (-1, 1):
            for _ in range(6):
                if level == 3:
                    w = rng.uniform(30, 60)
                    h = rng.uniform(6, 14)
                    x = side * rng.uniform(34, 90)
                    y = VALLEY_Y + h / 2
                    mat = "cloud" if rng.random() < 0.7 else "hillFar"
                else:
                    far = rng.random() < 0.45
                    w = rng.uniform(50, 90) if far else rng.uniform(28, 55)
                    h = rng.uniform(18, 34) if far else rng.uniform(12, 24)
                    if level == 2 and not far:
                        h *= 1.4  # steeper: desert buttes
                    x = side * ((rng.uniform(85, 140)) if far else rng.uniform(36, 70))
                    y = VALLEY_Y + h / 2
                    mat = "hillFar" if far else "hill"
                depth = w * rng.uniform(0.7, 1.2)
                zc = z + rng.uniform(-8, 8)
                r = max(w, depth) / 2
                if free(x, zc, r):
                    placed.append((x, zc, r))
                    objs.append({"name": "Hill%d" % (len(objs) + 1), "position": [_r(x), _r(y), _r(zc)],
                                 "rotation": [0, _r(rng.uniform(0, 360)), 0],
                                 "scale": [_r(w), _r(h), _r(depth)],
                                 "renderer": {"mesh": "dome", "material": mat}})
                    break
        z += rng.uniform(30, 46)
    return objs


def _ground_pillars(objects):
    """Sweeper pillars reach down to the valley; the debris sweeper far below shows none."""
    for o in objects:
        if o.get("template") != "sweeper":
            continue
        over = o.setdefault("overrides", {}).setdefault("Pillar", {})
        if o.get("name") == "DebrisSweeper":
            over["renderer"] = {"material": "hidden"}
            continue
        y = o.get("position", [0, 1.5, 0])[1]
        sy = o.get("scale", [1, 3, 3])[1]
        bottom = y - sy / 2  # the sweeper's own bottom, in world units
        # In the sweeper's scaled frame: from its bottom down to the valley floor.
        over["position"] = [0, _r((VALLEY_Y + bottom) / 2 - y) / sy, 0]
        over["scale"] = [0.7, _r((bottom - VALLEY_Y) / sy), 0.7]
        over["renderer"] = {"material": "pillar"}


def dress(doc, level, number):
    """Gives the round scene `doc` its level's look and its scenery, in front of the objects that
    follow the course (the ground's end, the ball, the camera and the HUD)."""
    rng = random.Random("look-%d-%d" % (level, number))
    objects = doc["objects"]
    grounds = _grounds(objects)
    _ground_pillars(objects)
    z0 = min(g[2] for g in grounds)
    z1 = max(g[3] for g in grounds)
    scenery = _pillars(grounds, rng) + _sides(level, z0, z1, rng)
    at = next(i for i, o in enumerate(objects) if o.get("name") == "GroundEnd")
    doc["objects"] = objects[:at] + [{"name": "Scenery", "children": scenery}] + objects[at:]
    # The renderer draws the valley (or the clouds) itself at this height, where nothing else is.
    doc["look"] = dict(LOOKS[level], floorY=VALLEY_Y)
    return doc
