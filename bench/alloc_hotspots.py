#!/usr/bin/env python3
"""Groups the call stacks that alloc_bench prints under STARLANE_ALLOC_TRACE=N by the first
frame in the game's own sources, so a per-frame allocation can be named by file and function.

  STARLANE_ALLOC_TRACE=300 build/x/bench/alloc_bench --benchmark_filter=round_1_4 2>trace.txt
  bench/alloc_hotspots.py build/x/bench/alloc_bench trace.txt
"""
import collections
import re
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: alloc_hotspots.py BENCH_BINARY TRACE_FILE")
    binary, trace = sys.argv[1], sys.argv[2]
    stacks = []
    for block in open(trace).read().split("---- allocation\n")[1:]:
        stacks.append(re.findall(r"\(\S*?\+(0x[0-9a-f]+)\)", block))
    addresses = sorted({a for s in stacks for a in s})
    where = {}
    for a in addresses:
        # -i: inlined frames too, innermost first; keep the first one in our own sources.
        out = subprocess.run(["addr2line", "-f", "-C", "-i", "-e", binary, a], capture_output=True, text=True).stdout
        lines = out.strip().split("\n")
        pairs = list(zip(lines[0::2], lines[1::2]))
        own = [(f, l) for f, l in pairs if "/src/" in l or "/bench/" in l]
        where[a] = own
    counts = collections.Counter()
    for s in stacks:
        site = "?"
        for a in s[2:]:  # past the counting hook and operator new
            own = where.get(a) or []
            if own:
                f, l = own[0]
                site = f"{l.split('/work/main/')[-1]}  {f[:100]}"
                break
        counts[site] += 1
    total = len(stacks)
    for site, n in counts.most_common():
        print(f"{n:6d} {100.0 * n / total:5.1f}%  {site}")


if __name__ == "__main__":
    main()
