"""JSON as a designer reads it: anything short enough stays on one line (a wall block, a waypoint),
longer objects and arrays open up one entry per line."""
import json

WIDTH = 120


def _flat(value):
    return json.dumps(value, ensure_ascii=False)


def dumps(value, indent=0, step=1, width=WIDTH):
    flat = _flat(value)
    if len(flat) + indent <= width or not isinstance(value, (dict, list)) or not value:
        return flat
    pad = " " * (indent + step)
    if isinstance(value, dict):
        items = ["%s%s: %s" % (pad, _flat(k), dumps(v, indent + step, step, width)) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    items = [pad + dumps(v, indent + step, step, width) for v in value]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"


def write(path, value, step=1):
    """Writes `value` to `path` only when the text differs, so a run that changes nothing leaves
    file times alone."""
    text = dumps(value, 0, step) + "\n"
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return False
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return True
