#!/usr/bin/env bash
# Result-file import speed and memory: `vrk import` of a generated result file (N engines x 50
# suites, the tournament GUI's layout) into an empty store, for 5,000 and 10,000 engines; then the
# same 5,000-engine import through the window (Button2Click with its pump, offscreen).
# Targets (Release build): 5,000 engines under 1 s and under 300 MB peak; 10,000 about twice as
# long; the window at most 1.5 x the vrk time.
#   bash bench/import_bench.sh          (BUILD=build RUNS=5 by default)
. "$(dirname "$0")/lib.sh"
[ -x "$BIN/gen_results" ] || { echo "build the target gen_results first" >&2; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

declare -A vrk_median
for engines in 5000 10000; do
    file="$work/result_$engines.txt"
    "$BIN/gen_results" "$file" "$engines"
    echo "result file: $engines engines x 50 suites, $(du -h "$file" | cut -f1)"
    BEFORE_EACH='rm -f "$work/VRK_Tool.INI"' measure "vrk import ($engines engines, empty store)" \
        "$BIN/vrk" --dir "$work" import "$file"
    vrk_median[$engines]=$MEDIAN
done
awk -v a="${vrk_median[5000]}" -v b="${vrk_median[10000]}" \
    'BEGIN {printf "growth 5,000 -> 10,000 engines: x %.2f\n", b / a}'

if [ -x "$BIN/import_window_timer" ]; then
    file="$work/result_5000.txt"
    times=()
    for _ in $(seq "$RUNS"); do
        rm -f "$work/VRK_Tool.INI"
        out=$(QT_QPA_PLATFORM=offscreen "$BIN/import_window_timer" "$work" "$file" 2>/dev/null) ||
            { echo "import_window_timer failed" >&2; exit 1; }
        times+=("${out% *}")
    done
    window=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    awk -v w="$window" -v v="${vrk_median[5000]}" -v r="$RUNS" \
        'BEGIN {printf "%-52s median %6.2f s   = x %.2f of vrk import   (%s runs)\n", "window import, click to idle (5000 engines)", w, w / v, r}'
else
    echo "window import: import_window_timer not built (needs the window library)"
fi
