#!/usr/bin/env bash
# The window over a store of 5,000 engines with all 50 suites filled: time until the engine
# grid is painted (target: 1.5 s), repaint times while scrolling it page by page, and the peak
# memory of the whole run (target: under 300 MB). Offscreen platform, design size.
#   BUILD=build bash bench/window_bench.sh
. "$(dirname "$0")/lib.sh"
ENGINES=${ENGINES:-5000}
for tool in gen_store window_startup; do
    [ -x "$BIN/$tool" ] || { echo "build first: make build (no $BIN/$tool)" >&2; exit 1; }
done
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$BIN/gen_store" "$data/VRK_Tool.INI" "$ENGINES" 1
printf 'store: %s engines, %s bytes\n' "$ENGINES" "$(stat -c %s "$data/VRK_Tool.INI")"
stats=$(mktemp)
for run in $(seq "$RUNS"); do
    QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$stats" -f '%e %M' "$BIN/window_startup" "$data" 2>/dev/null \
        | sed "s/^/run $run: /"
    read -r wall peak < "$stats"
    printf 'run %s: whole process %.2f s, peak RSS %.1f MB\n' "$run" "$wall" "$(awk "BEGIN {print $peak / 1024}")"
done
rm -f "$stats"
