"""The numbers and colour rules every course keeps: speeds and lengths by level, the colour letters
that wall patterns use, and which colours must not stand side by side."""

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


def mirror(pattern, m):
    """A wall pattern seen from the other side when m is -1."""
    return pattern if m > 0 else pattern[::-1]
