#!/bin/sh
# The full damage sweep: every byte of a real progress file flipped, and the file cut at every
# length (the suite runs every 16th case). Prints the figures of both sweeps.
#   tests/store/damage_sweep.sh [build dir, default build/default]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/default}
STARLANE_SWEEP_STEP=1 "$build/tests/test_store" --gtest_filter='DamageSweep.*' | grep -E 'cases|OK|FAILED'
