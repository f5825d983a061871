#!/bin/sh
# Runs one fuzz target for a while, then folds what it found back into fuzz/corpus/<target>,
# minimised: the named seed and regression inputs stay as they are, and only the grown inputs
# that add coverage are kept.
#   fuzz/run.sh <target> [seconds] [workers]     (build first: cmake --preset with STARLANE_FUZZ=ON)
set -eu
target=$1
seconds=${2:-600}
workers=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
bin=${FUZZ_BIN_DIR:-$here/../build/fuzz-clang/fuzz}/$target
corpus=$here/corpus/$target
work=$(mktemp -d /tmp/starlane-fuzzrun-XXXXXX)
mkdir -p "$work/grown" "$work/artifacts" "$work/merged"
cp "$corpus"/* "$work/grown/"
dict=""
case $target in *scene*) dict="-dict=$here/scene.dict" ;; esac
"$bin" -fork="$workers" -ignore_crashes=1 -max_total_time="$seconds" -timeout=5 $dict \
  -artifact_prefix="$work/artifacts/" "$work/grown" > "$work/fuzz.log" 2>&1 || true
# Named inputs (seed-*, regress-*) first, so that the merge keeps them and adds only what they
# miss; edges only (no hit counts), which keeps the corpus to a few hundred files.
for f in "$corpus"/seed-* "$corpus"/regress-*; do [ -f "$f" ] && cp "$f" "$work/merged/"; done
"$bin" -merge=1 -use_counters=0 "$work/merged" "$work/grown" > "$work/merge.log" 2>&1
rm -f "$corpus"/*
cp "$work/merged"/* "$corpus/"
echo "$target: $(ls "$corpus" | wc -l) inputs, $(du -sb "$corpus" | cut -f1) bytes kept; log and findings in $work"
ls "$work/artifacts"
