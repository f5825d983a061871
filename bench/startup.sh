#!/usr/bin/env bash
# Start-up time and windowed CPU cost of the program under a virtual X display (Xvfb + Mesa).
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [FRAMES]
#
# Start-up: wall time from just before the program is started to its first presented frame (the
# program reports that moment with STARLANE_TRACE_STARTUP=1), over RUNS runs of `--frames 1` on
# one data folder after a first run that creates it. Frame cost: CPU time (user + system) of a
# windowed 540x960 autoplay of the busiest round for FRAMES frames, less that of a 1-frame run,
# divided by FRAMES - 1. The busiest round is the one frame_bench names, when it is built.
set -euo pipefail

BUILD=${1:-build/default}
RUNS=${2:-20}
FRAMES=${3:-600}
BIN="$BUILD/src/starlane"
[[ -x "$BIN" ]] || { echo "startup.sh: no program at $BIN (build the 'starlane' target)" >&2; exit 1; }

# One display for every run: starting the X server is not the game's start-up.
if [[ -z "${STARLANE_STARTUP_INNER:-}" ]]; then
  exec env STARLANE_STARTUP_INNER=1 xvfb-run -a -s "-screen 0 1280x2048x24" "$0" "$@"
fi

DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
export STARLANE_TRACE_STARTUP=1

now_us() { date +%s%6N; }

"$BIN" --frames 1 --data-dir "$DATA" >/dev/null 2>&1 || { echo "startup.sh: the program failed to run" >&2; exit 1; }

times=()
for ((i = 0; i < RUNS; ++i)); do
  t0=$(now_us)
  err=$("$BIN" --frames 1 --data-dir "$DATA" 2>&1 >/dev/null)
  t1=$(sed -n 's/.*first frame presented at \([0-9]*\) us.*/\1/p' <<<"$err")
  [[ -n "$t1" ]] || { echo "startup.sh: no start-up trace in: $err" >&2; exit 1; }
  times+=($(((t1 - t0))))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
echo "start-up to first presented frame over $RUNS runs: min $(ms "${sorted[0]}") ms," \
  "median $(ms "${sorted[$((RUNS / 2))]}") ms, max $(ms "${sorted[$((RUNS - 1))]}") ms (target < 300 ms)"

ROUND=${STARLANE_BENCH_ROUND:-}
if [[ -z "$ROUND" && -x "$BUILD/bench/frame_bench" ]]; then
  index=$("$BUILD/bench/frame_bench" --benchmark_filter=^$ 2>/dev/null | sed -n 's/^busiest round: build index \([0-9]*\).*/\1/p')
  [[ -n "$index" ]] && ROUND="$(((index - 1) / 10 + 1))-$(((index - 1) % 10 + 1))"
fi
ROUND=${ROUND:-1-1}

cpu_s() {
  /usr/bin/time -o "$DATA/time.txt" -f "%U %S" "$BIN" --size 540x960 --round "$ROUND" --autoplay --frames "$1" \
    --data-dir "$DATA" >/dev/null 2>&1 || true
  awk '{ printf "%.4f", $1 + $2 }' "$DATA/time.txt"
}
one=$(cpu_s 1)
many=$(cpu_s "$FRAMES")
awk -v a="$many" -v b="$one" -v n="$FRAMES" -v r="$ROUND" 'BEGIN {
  printf "CPU per frame, round %s windowed 540x960, %d frames: %.2f ms (target < 4 ms; whole run %.2f s CPU, start-up run %.2f s)\n",
    r, n, (a - b) * 1000 / (n - 1), a, b }'
