"""The course library: the pieces of a round (pieces.py), the sections and phrases laid from a
cursor (sections.py), the rules all courses keep (rules.py) and the scene writer (jsonfmt.py). The
courses themselves are data, one file per level in tools/rounds/; tools/gen_rounds.py writes them
out."""
from .pieces import CourseError, Round
from .sections import Course

# Every round by (level, number): its title and the function that lays it out on a Course.
ROUNDS = {}


def course(level, number, title):
    def register(fn):
        ROUNDS[(level, number)] = (title, fn)
        return fn
    return register
