#!/usr/bin/env bash
# Screenshots at a phone's size and density with its default safe area (24 dp status bar, 16 dp
# gesture bar): the menu, the level 1 panel and a round in play with its gun.
# Usage: tools/phone_screenshots.sh OUTDIR [BUILD_DIR] [WxH] [DPI] [EXTRA OPTIONS...]
set -euo pipefail
out="${1:?usage: tools/phone_screenshots.sh OUTDIR [BUILD_DIR] [WxH] [DPI]}"
bin="${2:-build/default}/src/starlane"
size="${3:-1080x2400}"
dpi="${4:-420}"
shift $(( $# < 4 ? $# : 4 ))
w="${size%x*}"; h="${size#*x}"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
run() { xvfb-run -a -s "-screen 0 ${w}x${h}x24" "$bin" --data-dir "$tmp/data" --size "$size" --dpi "$dpi" "$@" 2>/dev/null; }
# Some progress first, so the panel shows stars and opened locks.
for r in 1 2 3; do "$bin" --headless --round "1-$r" --autoplay --data-dir "$tmp/data" >/dev/null || true; done
run --frames 5 --screenshot "$out/phone_menu.png" "$@"
{ echo "starlane-input 1"
  for f in $(seq 1 12); do
    if [ "$f" = 2 ]; then echo "$f 0.0166666675 0 0 0 0 0 S $w $h P 0 B 1 Canvas/MainMenu/Level1Entry"
    else echo "$f 0.0166666675 0 0 0 0 0 S $w $h P 0 B 0"; fi
  done; } > "$tmp/panel.txt"
run --frames 12 --input "$tmp/panel.txt" --screenshot "$out/phone_level1_panel.png" "$@"
# A gun round, so Fire and the gun icon show beside the joystick.
run --round 2-2 --autoplay --frames 900 --screenshot "$out/phone_round.png" "$@"
echo "screenshots in $out"
