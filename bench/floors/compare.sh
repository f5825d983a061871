#!/usr/bin/env bash
# The game against its floor programs, run in interleaved pairs on one virtual display (Xvfb +
# Mesa), medians printed as ratios. The GL and window figures:
#   - windowed frame CPU of a round at 540x960 (default llvmpipe threads and LP_NUM_THREADS=1)
#     against gl_floor drawing the same primitives: CPU of N frames less CPU of 1 frame, over N-1;
#   - the same with the autopilot's thumb on the on-screen joystick (--thumb), as a phone player
#     steers: the knob moves and the head-up display changes while the ball is steered;
#   - start-up to the first presented menu frame against window_floor presenting one frame, with a
#     warm shader cache, a cold one (a fresh MESA_SHADER_CACHE_DIR and a fresh data folder, as on
#     the first run after installing), and a cold Mesa cache with the game's own program cache kept;
#   - fragment-shader invocations per pixel (Mesa's pipeline statistics) of the game and the floor.
# The headless figures (no display needed):
#   - headless frame of the round (bench/headless_cost) against bullet_floor replaying what that
#     same play asked of Bullet (thread CPU per frame, mean of FRAMES frames after the load);
#   - scene load (file read and built, first step building the bodies) against json_floor's read
#     and parse of the same file plus bullet_floor's build of the same bodies;
#   - the store's save-all with its commit (bench/store_bench) against sqlite_floor's bare
#     transaction with the same pragmas.
#
#   bench/floors/compare.sh [BUILD_DIR] [PAIRS] [FRAMES]     (defaults build/default 5 300)
#   STARLANE_BENCH_ROUND=L-R picks the round (default 3-8, the busiest).
#   STARLANE_COMPARE_PARTS="frame thumb startup fs headless load store" picks the figures (default: all).
#
# Each group of figures has its own functions (measure, then print rows), so more groups can be
# added beside these without touching them.
set -euo pipefail

BUILD=${1:-build/default}
PAIRS=${2:-5}
FRAMES=${3:-300}
ROUND=${STARLANE_BENCH_ROUND:-3-8}
PARTS=${STARLANE_COMPARE_PARTS:-frame thumb startup fs headless load store}
GAME="$BUILD/src/starlane"
GLF="$BUILD/bench/floors/gl_floor"
WINF="$BUILD/bench/floors/window_floor"
for b in "$GAME" "$GLF" "$WINF"; do
  [[ -x "$b" ]] || { echo "compare.sh: no program at $b (build the default preset)" >&2; exit 1; }
done
if [[ -z "${STARLANE_COMPARE_INNER:-}" ]]; then
  exec env STARLANE_COMPARE_INNER=1 xvfb-run -a -s "-screen 0 1280x2048x24" "$0" "$@"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SDL_AUDIODRIVER=dummy
now_us() { date +%s%6N; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
want() { [[ " $PARTS " == *" $1 "* ]]; }

# CPU seconds (user + system) of one run of the command.
cpu() {
  /usr/bin/time -o "$WORK/time.txt" -f "%U %S" "$@" >/dev/null 2>&1 || { echo "compare.sh: failed: $*" >&2; exit 1; }
  awk '{ printf "%.4f", $1 + $2 }' "$WORK/time.txt"
}

# One row of the table from a file of "game floor" pairs: medians of each side (times the scale)
# and the median of the pairs' ratios, checked against the target ratio.
row() {  # label, file, unit scale, target ratio (empty: none)
  local label=$1 file=$2 scale=$3 target=$4 gm fm rm verdict=""
  gm=$(awk -v s="$scale" '{ print $1 * s }' "$file" | median)
  fm=$(awk -v s="$scale" '{ print $2 * s }' "$file" | median)
  rm=$(awk '{ print $1 / $2 }' "$file" | median)
  if [[ -n "$target" ]]; then
    verdict=$(awk -v r="$rm" -v t="$target" 'BEGIN { print (r <= t) ? "met" : "NOT met" }')
    target="<= ${target}x"
  fi
  printf "%-46s %10.2f %10.2f %8.2fx   %-9s %s\n" "$label" "$gm" "$fm" "$rm" "$target" "$verdict"
}
header() {
  printf "%-46s %10s %10s %9s   %-9s %s\n" "" "game" "floor" "ratio" "target" ""
}

# ---- GL and window figures ---------------------------------------------------------------------

# Milliseconds of CPU per frame: N frames less 1 frame, over N-1.
gl_per_frame() {
  local one many
  one=$(cpu "$@" --frames 1)
  many=$(cpu "$@" --frames "$FRAMES")
  awk -v a="$many" -v b="$one" -v n="$FRAMES" 'BEGIN { printf "%.3f", (a - b) * 1000 / (n - 1) }'
}
gl_game_frame() { gl_per_frame "$GAME" --size 540x960 --round "$ROUND" --autoplay --data-dir "$WORK/data"; }
gl_floor_frame() { gl_per_frame "$GLF" --round "$ROUND" --size 540x960; }

# Microseconds from launch to the first presented frame, as the program reports it.
gl_startup() {
  local t0 err t1
  t0=$(now_us)
  err=$(STARLANE_TRACE_STARTUP=1 "$@" 2>&1 >/dev/null)
  t1=$(sed -n 's/.*first frame presented at \([0-9]*\) us.*/\1/p' <<<"$err")
  [[ -n "$t1" ]] || { echo "compare.sh: no start-up trace from $*: $err" >&2; exit 1; }
  echo $((t1 - t0))
}

gl_window_prepare() {
  "$GAME" --frames 2 --data-dir "$WORK/data" >/dev/null 2>&1 # the data folder and the warm caches
}

# Pairs of (game, floor) frame CPU into $WORK/PREFIX_default and $WORK/PREFIX_1.
frame_pairs() {  # file prefix, the function measuring the game's frame
  local prefix=$1 game=$2 threads i g f
  for threads in default 1; do
    : >"$WORK/${prefix}_$threads"
    for ((i = 0; i < PAIRS; ++i)); do
      if [[ $threads == default ]]; then g=$($game); f=$(gl_floor_frame)
      else g=$(LP_NUM_THREADS=1 $game); f=$(LP_NUM_THREADS=1 gl_floor_frame); fi
      echo "$g $f" >>"$WORK/${prefix}_$threads"
    done
  done
}

gl_window_frame() { frame_pairs frame gl_game_frame; }

gl_window_startup() {
  local i g f
  : >"$WORK/start_warm"
  : >"$WORK/start_cold"
  : >"$WORK/start_cold_kept"
  for ((i = 0; i < PAIRS; ++i)); do
    g=$(gl_startup "$GAME" --frames 1 --data-dir "$WORK/data")
    f=$(gl_startup "$WINF")
    echo "$g $f" >>"$WORK/start_warm"
    # Cold: nothing compiled before, as on the first run after installing.
    rm -rf "$WORK/mesa_cold" "$WORK/data_cold"
    g=$(MESA_SHADER_CACHE_DIR="$WORK/mesa_cold" gl_startup "$GAME" --frames 1 --data-dir "$WORK/data_cold")
    rm -rf "$WORK/mesa_cold"
    f=$(MESA_SHADER_CACHE_DIR="$WORK/mesa_cold" gl_startup "$WINF")
    echo "$g $f" >>"$WORK/start_cold"
    # Mesa's cache cold, the game's program binaries (in its data folder) kept from the run before.
    rm -rf "$WORK/mesa_cold"
    g=$(MESA_SHADER_CACHE_DIR="$WORK/mesa_cold" gl_startup "$GAME" --frames 1 --data-dir "$WORK/data_cold")
    rm -rf "$WORK/mesa_cold"
    f=$(MESA_SHADER_CACHE_DIR="$WORK/mesa_cold" gl_startup "$WINF")
    echo "$g $f" >>"$WORK/start_cold_kept"
  done
}

gl_window_fs() {
  FS_GAME=$(STARLANE_GL_STATS=1 "$GAME" --size 540x960 --round "$ROUND" --autoplay --frames "$FRAMES" \
    --data-dir "$WORK/data" 2>&1 >/dev/null | sed -n 's/.*invocations per pixel \([0-9.]*\).*/\1/p')
  FS_FLOOR=$("$GLF" --round "$ROUND" --size 540x960 --frames 30 --stats | sed -n 's/.*invocations per pixel \([0-9.]*\).*/\1/p')
}

gl_window_rows() {
  if want frame; then
    row "frame CPU, ms (llvmpipe threads: default)" "$WORK/frame_default" 1 1.3
    row "frame CPU, ms (LP_NUM_THREADS=1)" "$WORK/frame_1" 1 1.3
  fi
  if want startup; then
    row "start-up to first menu frame, ms (warm)" "$WORK/start_warm" 0.001 1.3
    row "start-up to first menu frame, ms (cold)" "$WORK/start_cold" 0.001 1.8
    row "  cold Mesa cache, program cache kept" "$WORK/start_cold_kept" 0.001 ""
  fi
  if want fs; then
    local verdict
    verdict=$(awk -v g="${FS_GAME:-99}" 'BEGIN { print (g <= 1.5) ? "met" : "NOT met" }')
    printf "%-46s %10s %10s %9s   %-9s %s\n" "fragment-shader invocations per pixel" "${FS_GAME:-n/a}" \
      "${FS_FLOOR:-n/a}" "" "<= 1.5" "$verdict"
  fi
}

gl_window_figures() {
  gl_window_prepare
  if want frame; then gl_window_frame; fi
  if want startup; then gl_window_startup; fi
  if want fs; then gl_window_fs; fi
}

# ---- the thumb on the joystick: frame CPU against the same floor ---------------------------------

thumb_game_frame() { gl_per_frame "$GAME" --size 540x960 --round "$ROUND" --autoplay --thumb --data-dir "$WORK/data"; }

thumb_figures() {
  if want thumb; then frame_pairs thumb thumb_game_frame; fi
}

thumb_rows() {
  want thumb || return 0
  row "frame CPU, ms, thumb (threads: default)" "$WORK/thumb_default" 1 1.3
  row "frame CPU, ms, thumb (LP_NUM_THREADS=1)" "$WORK/thumb_1" 1 1.3
}

# ---- headless figures: Bullet, JSON and SQLite floors -------------------------------------------

core_programs() {
  HC="$BUILD/bench/headless_cost"
  BF="$BUILD/bench/floors/bullet_floor"
  JF="$BUILD/bench/floors/json_floor"
  SF="$BUILD/bench/floors/sqlite_floor"
  SB="$BUILD/bench/store_bench"
  for b in "$HC" "$BF" "$JF" "$SF" "$SB"; do
    [[ -x "$b" ]] || { echo "compare.sh: no program at $b (build the default preset)" >&2; exit 1; }
  done
}
# The number after NAME in a "program: name value name value" line.
core_field() { sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }

core_figures() {
  want headless || want load || want store || return 0
  core_programs
  local i out g gl gs f fs b j st s scene="assets/scenes/round_${ROUND/-/_}.json"
  [[ -f "$scene" ]] || scene="$BUILD/assets/scenes/round_${ROUND/-/_}.json"
  : >"$WORK/core_frame"
  : >"$WORK/core_spread"
  : >"$WORK/core_load"
  : >"$WORK/core_store"
  for ((i = 0; i < PAIRS; ++i)); do
    if want headless || want load; then
      # The game plays and writes what it asked of Bullet; the floor replays exactly that.
      out=$("$HC" --round "$ROUND" --frames "$FRAMES" --trace "$WORK/bullet.trace")
      g=$(core_field frame_us_mean <<<"$out")
      gl=$(core_field load_us <<<"$out")
      gs=$(core_field p99_over_median <<<"$out")
      out=$("$BF" "$WORK/bullet.trace" --frames "$FRAMES")
      f=$(core_field frame_us_mean <<<"$out")
      fs=$(core_field p99_over_median <<<"$out" | head -1)
      echo "$gs $fs" >>"$WORK/core_spread"
      b=$(core_field build_us <<<"$out")
      j=$("$JF" "$scene" | core_field parse_us)
      echo "$g $f" >>"$WORK/core_frame"
      echo "$gl $(awk -v a="$j" -v b="$b" 'BEGIN { print a + b }') $j $b" >>"$WORK/core_load"
    fi
    if want store; then
      st=$("$SB" --benchmark_filter='BM_SaveAll122AndCommit' --benchmark_format=csv 2>/dev/null |
        awk -F, '/SaveAll122/ { print $3 }')
      s=$("$SF" | core_field commit_us)
      echo "$st $s" >>"$WORK/core_store"
    fi
  done
}

core_rows() {
  if want headless; then
    row "headless frame, us (floor: Bullet alone)" "$WORK/core_frame" 1 1.3
    row "  frames' p99 over median (x, not us)" "$WORK/core_spread" 1 ""
  fi
  if want load; then
    row "scene load, us (floor: JSON parse + Bullet build)" "$WORK/core_load" 1 2
    printf "  of the floor: JSON read and parse %.2f us, Bullet build %.2f us\n" \
      "$(awk '{ print $3 }' "$WORK/core_load" | median)" "$(awk '{ print $4 }' "$WORK/core_load" | median)"
  fi
  if want store; then row "store save-all, us (floor: bare transaction)" "$WORK/core_store" 1 ""; fi
}

# ---- the run -----------------------------------------------------------------------------------

gl_window_figures
thumb_figures
core_figures
echo "round $ROUND, $PAIRS interleaved pairs, medians (ratio: median of the pairs' ratios)"
header
gl_window_rows
thumb_rows
core_rows
