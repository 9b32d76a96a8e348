#!/usr/bin/env bash
# The README's pictures of the road of one tournament: the sample result file of tests/data
# imported with vrk, three known ratings typed in, the estimates calculated; then the real
# window over that data folder under xvfb-run: docs/tour-estimate.png (page "Elo Estimate") and
# docs/tour-help.png (page "Help", with the data folder).
#   BUILD=build bash scripts/readme-pictures.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
BIN="$BUILD/bin"
OUT=${OUT:-$ROOT/docs}
for tool in vrk VRK_Tool_screenshot; do
    [ -x "$BIN/$tool" ] || { echo "build first: make build (no $BIN/$tool)" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian packages xvfb, xauth)" >&2; exit 1; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
vrk() { "$BIN/vrk" --dir "$data" "$@"; }
vrk import "$ROOT/tests/data/results/ab1_t1e_Result.txt"
vrk set "Stockfish 15.1" "Elo Rating" 3530
vrk set "Toga II 4.0.5" "Elo Rating" 2880
vrk set "GNU Chess 6.2.9" "Elo Rating" 2500
vrk estimate
mkdir -p "$OUT"
for page in 0 2; do
    name=$([ $page = 0 ] && echo estimate || echo help)
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
        "$BIN/VRK_Tool_screenshot" "$data" "$OUT/tour-$name.png" "$page"
done
