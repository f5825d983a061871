#!/usr/bin/env python3
"""Instructions per frame over whole played rounds, for the game and for Bullet alone: the same
spread as frame_percentile_bench shows in CPU time, without the other programs of a shared machine
in it. Each round is played to its end by bench/headless_cost under callgrind, one dump per frame
(--dump-frames); bench/floors/bullet_floor replays what that play asked of Bullet (written by a run
of its own, --trace), one dump per frame too; plays are deterministic, so the frames line up.
Printed per round: the frames, and for the game and the floor the median, 99th percentile and
maximum instructions of frames 1-300 and of the frames after them.

  bench/frame_instructions.py [--build build/default] [--jobs 4] [--top K] [--keep DIR]
                              [--series DIR] [ROUND ...]

ROUND is L-R (default: all thirty). --top K lists each round's K costliest frames, game and floor;
--keep DIR keeps the callgrind dumps of those frames (DIR/L-R/game.N, floor.N: callgrind_annotate
reads them) to see what the frame did. --series DIR writes every frame's count (DIR/L-R.txt: frame,
game, floor), to see where in a play the costly frames fall.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

EARLY = 300


def totals(prefix, count):
    """Instructions of dumps prefix.1 .. prefix.count, as callgrind's summary line gives them."""
    out = []
    for n in range(1, count + 1):
        with open(f"{prefix}.{n}") as f:
            for line in f:
                if line.startswith("summary:"):
                    out.append(int(line.split()[1]))
                    break
            else:
                raise RuntimeError(f"{prefix}.{n}: no summary line")
    return out


def dumps(prefix):
    """How many numbered dumps callgrind wrote beside prefix."""
    d, base = os.path.split(prefix)
    return sum(1 for name in os.listdir(d) if name.startswith(base + ".") and name[len(base) + 1 :].isdigit())


def callgrind(out, cmd):
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--instr-atstart=no", f"--callgrind-out-file={out}"] + cmd,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
    )
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed:\n{run.stdout[-2000:]}")


def stats(v):
    if not v:
        return (0, 0, 0)
    s = sorted(v)
    at = lambda q: s[min(len(s) - 1, int(q * (len(s) - 1) + 0.5))]
    return (at(0.5), at(0.99), s[-1])


def play(build, rnd, top, keep):
    work = tempfile.mkdtemp(prefix=f"frame_ir_{rnd}_")
    try:
        trace = os.path.join(work, "trace.txt")
        game = os.path.join(work, "game")
        floor = os.path.join(work, "floor")
        # What the play asks of Bullet is written by a run of its own: keeping it costs the frames a
        # little, and the game is counted as it plays without it.
        hc = [f"{build}/bench/headless_cost", "--round", rnd, "--frames", "100000", "--loads", "1"]
        run = subprocess.run(hc + ["--trace", trace], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            raise RuntimeError(f"{' '.join(hc)} failed:\n{run.stdout[-2000:]}")
        callgrind(game, hc + ["--dump-frames"])
        callgrind(floor, [f"{build}/bench/floors/bullet_floor", trace, "--dump-frames"])
        g = totals(game, dumps(game))
        f = totals(floor, dumps(floor))
        if len(g) != len(f):
            raise RuntimeError(f"{rnd}: the game played {len(g)} frames, the floor replayed {len(f)}")
        tops = {}
        for name, v, prefix in (("game", g, game), ("floor", f, floor)):
            worst = sorted(range(len(v)), key=lambda i: -v[i])[:top]
            tops[name] = [(i + 1, v[i]) for i in worst]
            if keep and worst:
                d = os.path.join(keep, rnd)
                os.makedirs(d, exist_ok=True)
                for i in worst:
                    shutil.copy(f"{prefix}.{i + 1}", os.path.join(d, f"{name}.{i + 1}"))
        return rnd, g, f, tops
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("rounds", nargs="*", metavar="ROUND")
    ap.add_argument("--build", default="build/default")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--top", type=int, default=0)
    ap.add_argument("--keep")
    ap.add_argument("--series")
    a = ap.parse_args()
    rounds = a.rounds or [f"{l}-{r}" for l in (1, 2, 3) for r in range(1, 11)]
    for p in ("bench/headless_cost", "bench/floors/bullet_floor"):
        if not os.access(os.path.join(a.build, p), os.X_OK):
            sys.exit(f"frame_instructions: no program at {a.build}/{p} (build the default preset)")
    if not shutil.which("valgrind"):
        sys.exit("frame_instructions: valgrind is not installed")
    print("instructions per frame, thousands: median / p99 / max (p99 over median), frames 1-300 | after 300")
    head = f"{'round':6} {'frames':>6}  {'':5} {'med':>6} {'p99':>6} {'max':>6} {'p99/m':>5} | "
    print(head + f"{'med':>6} {'p99':>6} {'max':>6} {'p99/m':>5}")
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        jobs = [pool.submit(play, a.build, r, a.top, a.keep) for r in rounds]
        for job in jobs:
            rnd, g, f, tops = job.result()
            if a.series:
                os.makedirs(a.series, exist_ok=True)
                with open(os.path.join(a.series, f"{rnd}.txt"), "w") as out:
                    out.writelines(f"{n + 1} {g[n]} {f[n]}\n" for n in range(len(g)))
            for name, v in (("game", g), ("floor", f)):
                cells = []
                for part in (v[:EARLY], v[EARLY:]):
                    med, p99, mx = stats(part)
                    ratio = p99 / med if med else 0
                    cells.append(f"{med / 1e3:6.0f} {p99 / 1e3:6.0f} {mx / 1e3:6.0f} {ratio:5.2f}")
                first = f"{rnd:6} {len(v):6}" if name == "game" else " " * 13
                print(f"{first}  {name:5} {cells[0]} | {cells[1]}")
            for name in ("game", "floor") if a.top else ():
                print(f"{'':13}  {name} costliest frames: " + ", ".join(f"{n} ({i / 1e3:.0f}k)" for n, i in tops[name]))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
