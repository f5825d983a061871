#!/usr/bin/env bash
# The menu, the settings card, a level panel and a round behind its go button in each language the
# game has tables for, chosen through the system locale as a player's phone would choose it.
# Usage: tools/language_screenshots.sh OUTDIR [BUILD_DIR]; writes menu_de.png, menu_es.png and more.
set -euo pipefail
out="${1:?usage: tools/language_screenshots.sh OUTDIR [BUILD_DIR]}"
bin="${2:-build/default}/src/starlane"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# Some progress, so the level panel shows stars and the second round open.
for r in 1 2 3; do "$bin" --headless --round "1-$r" --autoplay --data-dir "$tmp/data" >/dev/null || true; done
press() {  # press FILE PATH FRAMES
  { echo "starlane-input 1"
    for f in $(seq 1 "$3"); do
      if [ "$f" = 2 ]; then echo "$f 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 1 $2"
      else echo "$f 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 0"; fi
    done; } > "$1"
}
press "$tmp/settings.txt" Canvas/MainMenu/SettingsButton 12
press "$tmp/panel.txt" Canvas/MainMenu/Level1Entry 12
for lang in de_DE es_ES; do
  code="${lang%%_*}"
  run() { env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang.UTF-8" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" --data-dir "$tmp/data" --size 540x960 "$@" 2>/dev/null; }
  run --frames 5 --screenshot "$out/menu_$code.png"
  run --frames 12 --input "$tmp/settings.txt" --screenshot "$out/settings_$code.png"
  run --frames 12 --input "$tmp/panel.txt" --screenshot "$out/level1_panel_$code.png"
  run --round 1-1 --frames 5 --screenshot "$out/round_go_$code.png"
done
