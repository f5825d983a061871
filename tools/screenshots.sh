#!/usr/bin/env bash
# Takes the screenshots a player would look at: menu, level panel, a round behind its go button,
# in play, at the finish and after a game over. Usage: tools/screenshots.sh OUTDIR [BUILD_DIR]
set -euo pipefail
out="${1:?usage: tools/screenshots.sh OUTDIR [BUILD_DIR]}"
bin="${2:-build/default}/src/starlane"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
run() { xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" --data-dir "$tmp/data" "$@" 2>/dev/null; }
# Some progress first, so the panel shows stars and opened locks.
for r in 1 2 3; do "$bin" --headless --round "1-$r" --autoplay --data-dir "$tmp/data" >/dev/null || true; done
run --frames 5 --screenshot "$out/menu.png"
# Press a button by path on frame 2 of a short recording.
press() {  # press FILE PATH FRAMES
  { echo "starlane-input 1"
    for f in $(seq 1 "$3"); do
      if [ "$f" = 2 ]; then echo "$f 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 1 $2"
      else echo "$f 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 0"; fi
    done; } > "$1"
}
press "$tmp/panel.txt" Canvas/MainMenu/Level1Entry 12
run --frames 12 --input "$tmp/panel.txt" --screenshot "$out/level1_panel.png"
run --round 1-5 --frames 5 --screenshot "$out/round_go.png"
run --round 1-5 --autoplay --frames 900 --screenshot "$out/round_play.png"
finish=$("$bin" --headless --round 1-1 --autoplay --data-dir "$tmp/d2" | sed -n 's/.*finish at frame \([0-9]*\).*/\1/p')
run --round 1-1 --autoplay --frames $((finish + 30)) --screenshot "$out/finish.png"
# Go, a little to the right for a second, then no steering: a wall of another colour ends the
# round. The picture is taken while the game-over menu comes in over the burst.
{ echo "starlane-input 1"
  echo "1 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 0"
  echo "2 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 1 HUD/GoButton"
  for f in $(seq 3 60); do echo "$f 0.0166666675 0.3 0 0 0 0 S 540 960 P 0 B 0"; done
  for f in $(seq 61 1400); do echo "$f 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 0"; done; } > "$tmp/wall.txt"
lost=$( ("$bin" --headless --round 1-3 --frames 1400 --input "$tmp/wall.txt" --data-dir "$tmp/d3" || true) | sed -n 's/.*lost at frame \([0-9]*\).*/\1/p')
run --round 1-3 --frames $((lost + 13)) --input "$tmp/wall.txt" --screenshot "$out/game_over.png"
# The first round's hints: steering and GO before the start, the stars, the colour rule at its white wall.
run --round 1-1 --frames 5 --screenshot "$out/hints_start.png"
run --round 1-1 --autoplay --frames 150 --screenshot "$out/hints_stars.png"
run --round 1-1 --autoplay --frames 1740 --screenshot "$out/hints_colour.png"
# One round per level with its look, and a star being taken (its sparkle and the HUD star popping in).
run --round 1-8 --autoplay --frames 400 --screenshot "$out/round_level1.png"
run --round 2-5 --autoplay --frames 1200 --screenshot "$out/round_level2.png"
run --round 3-5 --autoplay --frames 1200 --screenshot "$out/round_level3.png"
run --round 1-5 --autoplay --frames 146 --screenshot "$out/star_pickup.png"
press "$tmp/settings.txt" Canvas/MainMenu/SettingsButton 40
run --frames 40 --input "$tmp/settings.txt" --screenshot "$out/settings.png"
echo "screenshots in $out"
