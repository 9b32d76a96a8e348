#!/usr/bin/env bash
# The worked example of the README: Debian's Stockfish at UCI_Elo 1350, 1500, ..., 2850 and four
# other engines over three of the repository's suites (STS, WAC, Bratko-Kopec); the Stockfish
# levels get their UCI_Elo as known ratings from a ratings file; then the estimation with its
# statistics, every engine's interval, and the calibration plot (with xvfb-run, also the
# pictures of the window and of its plot window that the README shows).
#
#   BUILD=build MOVETIME=100 JOBS=4 OUT=/tmp/vrk-example bash docs/worked-example.sh
#
# Needs the Debian packages stockfish, toga2, glaurung, gnuchess and ethereal-chess. The run
# takes about 15 engines x 1,824 positions x MOVETIME ms / JOBS (11.4 minutes at the defaults;
# 12 minutes measured on 4 jobs); it can be resumed after an interruption with RESUME=1.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
VRK="$BUILD/bin/vrk"
[ -x "$VRK" ] || { echo "build first: make build (no $VRK)" >&2; exit 1; }
OUT=${OUT:-$(mktemp -d)}
MOVETIME=${MOVETIME:-100}
JOBS=${JOBS:-4}
mkdir -p "$OUT"
EPD="$ROOT/tests/data/epd"
suites=("$EPD/sts-v3.epd" "$EPD/wacnew.epd" "$EPD/bratko-kopec.epd")

for engine in stockfish toga2 glaurung gnuchess ethereal-chess; do
    [ -x "/usr/games/$engine" ] || { echo "needs /usr/games/$engine (apt-get install $engine)" >&2; exit 1; }
done

# The levels of Stockfish are the reference engines: their UCI_Elo is their known rating.
ratings="$OUT/ratings.csv"
echo "name,rating" >"$ratings"
engines=()
for elo in $(seq 1350 150 2850); do
    engines+=(--engine /usr/games/stockfish --name "Stockfish $elo"
              --option UCI_LimitStrength=true --option UCI_Elo="$elo" --option Threads=1)
    echo "Stockfish $elo,$elo" >>"$ratings"
done
# One thread each, like the levels: Glaurung's own default is 7, which would give it a head
# start and take 28 cores at 4 jobs.
engines+=(--engine /usr/games/toga2 --engine /usr/games/glaurung --option Threads=1
          --engine "/usr/games/gnuchess --uci" --engine /usr/games/ethereal-chess)

resume=()
[ "${RESUME:-0}" = 1 ] && resume=(--resume)
"$VRK" --quiet --dir "$OUT" run "${engines[@]}" --movetime "$MOVETIME" --jobs "$JOBS" \
    --out "$OUT/example.txt" --import "${resume[@]}" "${suites[@]}"
"$VRK" --dir "$OUT" ratings "$ratings"
echo "== estimate"
"$VRK" --dir "$OUT" estimate --plot "$OUT/plot.png"
"$VRK" --dir "$OUT" estimate --details >"$OUT/estimates.csv"
echo "== every engine's estimates with their 95 % intervals ($OUT/estimates.csv)"
cat "$OUT/estimates.csv"
# The README's pictures: the window after "Calculate Estimates" and its "Show Plot" window.
shot="$BUILD/bin/VRK_Tool_screenshot"
if [ -x "$shot" ] && command -v xvfb-run >/dev/null; then
    for what in estimate plot; do
        xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$shot" "$OUT" "$OUT/window-$what.png" 0 \
            "--$what" >/dev/null
    done
    echo "== pictures: $OUT/window-estimate.png, $OUT/window-plot.png"
fi
echo "== the table: $VRK --dir $OUT show; the plot: $OUT/plot.png"
