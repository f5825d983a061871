#!/usr/bin/env python3
"""Groups the call stacks that the allocation counter prints under STARLANE_ALLOC_TRACE=N by the
first frame in the game's own sources, so a per-frame allocation can be named by file and function.
Any program linked with tests/support/alloc_counter.cpp prints them: alloc_bench, or the suites.

  STARLANE_ALLOC_TRACE=300 build/x/bench/alloc_bench --benchmark_filter=round_1_4 2>trace.txt
  bench/alloc_hotspots.py build/x/bench/alloc_bench trace.txt

  STARLANE_ALLOC_TRACE=300 build/x/tests/test_scenes --gtest_filter='*SteadyAlloc*Human*3_1' 2>trace.txt
  bench/alloc_hotspots.py build/x/tests/test_scenes trace.txt

With --stacks, each site is followed by the own-source frames of its first stack.
"""
import argparse
import collections
import re
import subprocess
from functools import lru_cache

HEAD = re.compile(r"^---- allocation(?: of (\d+) bytes)?$", re.M)
# backtrace_symbols_fd: "binary(+0xOFFSET)[0xADDR]" for the program's own frames,
# "library(symbol+0xOFFSET)[0xADDR]" for a shared library's.
SOURCE_ROOT = re.compile(r"^.*?/(src|bench|tests)/")
FRAME = re.compile(r"^(\S+?)\((\S*?)\+(0x[0-9a-f]+)\)\[0x[0-9a-f]+\]$")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("trace")
    ap.add_argument("--stacks", action="store_true", help="show the own-source frames of each site's first stack")
    args = ap.parse_args()

    text = open(args.trace, errors="replace").read()
    heads = list(HEAD.finditer(text))
    stacks = []
    for i, h in enumerate(heads):
        end = heads[i + 1].start() if i + 1 < len(heads) else len(text)
        frames = []
        for line in text[h.end():end].strip().splitlines():
            m = FRAME.match(line.strip())
            if m:
                frames.append((m.group(1), m.group(2), m.group(3)))
        stacks.append((int(h.group(1) or 0), frames))

    @lru_cache(maxsize=None)
    def own(address):
        # -i: inlined frames too, innermost first; keep those in our own sources.
        out = subprocess.run(["addr2line", "-f", "-C", "-i", "-e", args.binary, address],
                             capture_output=True, text=True).stdout
        lines = out.strip().split("\n")
        pairs = list(zip(lines[0::2], lines[1::2]))
        return [(f, l) for f, l in pairs if re.search(r"/(src|bench|tests)/", l) and "alloc_counter" not in l]

    @lru_cache(maxsize=None)
    def demangle(symbol):
        return subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip()

    def where(frames):
        """The first own-source frame, else the first named library frame past the allocator."""
        named = []
        for binary, symbol, offset in frames:
            if not symbol:
                for f, l in own(offset):
                    path = SOURCE_ROOT.sub(r"\1/", l)
                    named.append(f"{path}  {f[:110]}")
            elif not re.match(r"(malloc|calloc|realloc|aligned_alloc|posix_memalign|_Zn[wa])", symbol):
                named.append(f"{binary.split('/')[-1]}  {demangle(symbol)[:110]}")
        return named

    counts = collections.Counter()
    bytes_at = collections.Counter()
    first_stack = {}
    for size, frames in stacks:
        named = where(frames)
        site = next((n for n in named if not n.startswith("lib")), named[0] if named else "?")
        counts[site] += 1
        bytes_at[site] += size
        first_stack.setdefault(site, named)
    total = max(len(stacks), 1)
    for site, n in counts.most_common():
        print(f"{n:6d} {100.0 * n / total:5.1f}% {bytes_at[site]:9d} B  {site}")
        if args.stacks:
            for line in first_stack[site][:12]:
                print(f"{'':26}{line}")


if __name__ == "__main__":
    main()
