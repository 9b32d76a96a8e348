#!/usr/bin/env bash
# Pictures of the real window over a small sample store, under xvfb-run, at the screen
# sizes the layout is checked at: docs/window.png (1024 x 768), docs/window-1920x1080.png and
# docs/window-3840x2160.png.
# Every page at both sizes is saved in SHOTS (a temporary folder unless given) for a look.
# Then the README's pictures of the road of one tournament: the sample result file of
# tests/data imported with vrk, three known ratings set, the estimates calculated, and the window
# over that data folder: docs/tour-estimate.png ("Elo Estimate") and docs/tour-help.png ("Help").
#   BUILD=build bash scripts/screenshot.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
BIN="$BUILD/bin"
OUT=${OUT:-$ROOT/docs}
SHOTS=${SHOTS:-$(mktemp -d)}
for tool in VRK_Tool_screenshot gen_store vrk; do
    [ -x "$BIN/$tool" ] || { echo "build first: make build (no $BIN/$tool)" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian packages xvfb, xauth)" >&2; exit 1; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$BIN/gen_store" "$data/VRK_Tool.INI" 30 7
mkdir -p "$OUT" "$SHOTS"
shoot() { # SIZE PAGE FILE [DATA_FOLDER [--estimate | --plot]]
    xvfb-run -a -s "-screen 0 $1x24 -dpi 96" "$BIN/VRK_Tool_screenshot" "${4:-$data}" "$3" "$2" \
        "${@:5}"
}
for size in 1024x768 1920x1080 3840x2160; do
    for page in 0 1 2; do
        shoot "$size" "$page" "$SHOTS/window-$size-page$page.png"
    done
done
cp "$SHOTS/window-1024x768-page0.png" "$OUT/window.png"
cp "$SHOTS/window-1920x1080-page0.png" "$OUT/window-1920x1080.png"
cp "$SHOTS/window-3840x2160-page0.png" "$OUT/window-3840x2160.png"
echo "wrote $OUT/window.png, $OUT/window-1920x1080.png and $OUT/window-3840x2160.png; every page in $SHOTS"

tour="$data/tour"
mkdir "$tour"
vrk() { "$BIN/vrk" --dir "$tour" "$@" >/dev/null; }
vrk import "$ROOT/tests/data/results/ab1_t1e_Result.txt"
vrk set "Stockfish 15.1" "Elo Rating" 3530
vrk set "Toga II 4.0.5" "Elo Rating" 2880
vrk set "GNU Chess 6.2.9" "Elo Rating" 2500
vrk estimate
# "Calculate Estimates" clicked, so that the coefficients and statistics show.
shoot 1024x768 0 "$OUT/tour-estimate.png" "$tour" --estimate
shoot 1024x768 2 "$OUT/tour-help.png" "$tour"
echo "wrote $OUT/tour-estimate.png and $OUT/tour-help.png"
