#!/usr/bin/env bash
# Pictures of the real window over a small sample store, under xvfb-run, at the two screen
# sizes the layout is checked at: docs/window.png (1024 x 768) and docs/window-1920x1080.png.
# Every page at both sizes is saved in SHOTS (a temporary folder unless given) for a look.
#   BUILD=build bash scripts/screenshot.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
BIN="$BUILD/bin"
OUT=${OUT:-$ROOT/docs}
SHOTS=${SHOTS:-$(mktemp -d)}
for tool in VRK_Tool_screenshot gen_store; do
    [ -x "$BIN/$tool" ] || { echo "build first: make build (no $BIN/$tool)" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian packages xvfb, xauth)" >&2; exit 1; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$BIN/gen_store" "$data/VRK_Tool.INI" 30 7
mkdir -p "$OUT" "$SHOTS"
shoot() { # SIZE PAGE FILE
    xvfb-run -a -s "-screen 0 $1x24 -dpi 96" "$BIN/VRK_Tool_screenshot" "$data" "$3" "$2"
}
for size in 1024x768 1920x1080; do
    for page in 0 1 2; do
        shoot "$size" "$page" "$SHOTS/window-$size-page$page.png"
    done
done
cp "$SHOTS/window-1024x768-page0.png" "$OUT/window.png"
cp "$SHOTS/window-1920x1080-page0.png" "$OUT/window-1920x1080.png"
echo "wrote $OUT/window.png and $OUT/window-1920x1080.png; every page in $SHOTS"
