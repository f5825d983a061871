#!/bin/sh
# Builds every fuzz target and runs each for a few seconds from its kept corpus, so that the
# targets keep building and a crash within easy reach fails the run. The corpus is only read:
# what the short runs grow goes to a scratch folder. (fuzz/run.sh is for real fuzzing runs.)
#   fuzz/smoke.sh [seconds per target]
set -eu
seconds=${1:-3}
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build/fuzz-clang
targets="scene_loader_fuzz build_list_fuzz game_scene_fuzz font_load_fuzz"
CC=clang CXX=clang++ cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTARLANE_FUZZ=ON -DSTARLANE_TESTS=OFF -DSTARLANE_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets
work=$(mktemp -d /tmp/starlane-fuzzsmoke-XXXXXX)
trap 'rm -rf "$work"' EXIT
for t in $targets; do
  dict=""
  case $t in *scene*) dict="-dict=$here/scene.dict" ;; esac
  mkdir -p "$work/$t"
  # shellcheck disable=SC2086
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=5 $dict -artifact_prefix="$work/" \
      "$work/$t" "$here/corpus/$t" > "$work/$t.log" 2>&1; then
    tail -n 40 "$work/$t.log"
    echo "fuzz smoke: $t failed (inputs it found: $(ls "$work" | grep -v -e '\.log$' -e '_fuzz$' | tr '\n' ' '))" >&2
    trap - EXIT
    exit 1
  fi
  echo "fuzz smoke: $t $(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$t.log" || grep -E '^(#[0-9]+|Done)' "$work/$t.log" | tail -n 1)"
done
