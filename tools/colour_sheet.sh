#!/usr/bin/env bash
# Takes the colour sheet: the nine colours as gate, wall, block and ball with colour assist, drawn
# by the colour test from scenes/colour_sheet.json (tools/colour_sheet.py writes that scene).
# Usage: tools/colour_sheet.sh [OUT.png] [BUILD_DIR]; prints the test's measured table too.
set -euo pipefail
out="$(realpath -m "${1:-docs/colours.png}")"
build="${2:-build/default}"
STARLANE_COLOUR_SHEET="$out" xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/test_render" \
  --gtest_filter='ColourSheet.*' | grep -v '^\[' || true
test -s "$out"
echo "wrote $out"
