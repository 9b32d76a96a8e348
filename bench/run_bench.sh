#!/usr/bin/env bash
# Parallel speed of `vrk run`: 300 positions of Win At Chess (tests/data/epd/wacnew.epd) with
# Debian's stockfish (one thread) at 100 ms each, one job per core, against the ideal wall time
# positions x 100 ms / jobs.
# Target: at most 5 % over the ideal plus 1 s.
#   bash bench/run_bench.sh          (BUILD=build RUNS=3 RUN_JOBS=$(nproc) by default)
RUNS=${RUNS:-3}
. "$(dirname "$0")/lib.sh"

RUN_JOBS=${RUN_JOBS:-$(nproc)}
STOCKFISH=${STOCKFISH:-/usr/games/stockfish}
POSITIONS=300
MOVETIME=100
[ -x "$STOCKFISH" ] || { echo "needs $STOCKFISH (Debian package 'stockfish')" >&2; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
head -n "$POSITIONS" "$ROOT/tests/data/epd/wacnew.epd" > "$work/wacnew.epd"

BEFORE_EACH="rm -f '$work'/r.*"
measure "vrk run: $POSITIONS positions, $MOVETIME ms, $RUN_JOBS jobs" \
    "$BIN/vrk" --dir "$work" run --engine "$STOCKFISH" --option Threads=1 --movetime "$MOVETIME" \
    --jobs "$RUN_JOBS" --out "$work/r.txt" "$work/wacnew.epd"
played=$(($(wc -l < "$work/r.csv") - 1))
awk -v wall="$MEDIAN" -v n="$played" -v t="$MOVETIME" -v j="$RUN_JOBS" 'BEGIN {
    ideal = n * t / 1000 / j
    limit = ideal * 1.05 + 1
    printf "positions played: %d; ideal %.2f s; wall %.2f s = ideal + %.1f %%; target <= %.2f s: %s\n",
        n, ideal, wall, (wall / ideal - 1) * 100, limit, (wall <= limit) ? "met" : "MISSED"
}'
