#!/usr/bin/env bash
# EPD classification speed: `vrk classify` of a generated EPD file of 1,000,000 lines (about
# 80 MB) against `cat FILE > COPY` of the same cached file, side by side in this run.
# Targets: classify at most 3 x the time of the copy; peak memory under 3 x the file's size.
#   bash bench/epd_bench.sh          (BUILD=build RUNS=5 LINES=1000000 by default)
# Also runs the window once over the same file (epd_window_bench), for its time and memory.
. "$(dirname "$0")/lib.sh"
LINES=${LINES:-1000000}
[ -x "$BIN/gen_epd" ] || { echo "build the generator first: cmake --build $BUILD --target gen_epd" >&2; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$BIN/gen_epd" "$work/VRK01.epd" "$LINES"
size=$(stat -c %s "$work/VRK01.epd")
echo "input: $LINES lines, $(awk "BEGIN {printf \"%.1f\", $size / 1048576}") MB"
cat "$work/VRK01.epd" >/dev/null # into the page cache

# timed OUT CMD...: runs CMD once with its output into OUT; prints "SECONDS PEAK_KB".
timed() {
    local out=$1; shift
    local stats start end
    stats=$(mktemp)
    start=$(date +%s%N)
    /usr/bin/time -o "$stats" -f '%M' "$@" >"$out" 2>/dev/null || { echo "command failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))e-6 $(tail -n 1 "$stats")"
    rm -f "$stats"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Interleaved, so that both see the same machine load.
copy_times=() classify_times=() classify_peak=0
for _ in $(seq "$RUNS"); do
    read -r t _ < <(timed "$work/COPY.epd" cat "$work/VRK01.epd")
    copy_times+=("$t")
    read -r t p < <(timed /dev/null "$BIN/vrk" classify --out "$work" "$work/VRK01.epd")
    classify_times+=("$t")
    [ "$p" -gt "$classify_peak" ] && classify_peak=$p
done
copy=$(median "${copy_times[@]}")
classify=$(median "${classify_times[@]}")
out_bytes=$(cat "$work"/VRK_{King,Queen,Rook,Bishop,Knight,Pawn}.epd | wc -c)

printf 'cat FILE > COPY                 median %6.3f s   (%s runs)\n' "$copy" "$RUNS"
printf 'vrk classify                    median %6.3f s   peak %6.1f MB   wrote %.1f MB\n' \
    "$classify" "$(awk "BEGIN {print $classify_peak / 1024}")" "$(awk "BEGIN {print $out_bytes / 1048576}")"
awk -v c="$classify" -v k="$copy" -v p="$classify_peak" -v s="$size" 'BEGIN {
    ratio = (k > 0) ? c / k : 0
    mem = p * 1024 / s
    printf "time ratio classify / copy: %.2f (target <= 3)\n", ratio
    printf "peak memory / file size:    %.2f (target < 3)\n", mem
}'

# The same file through "Classify" in the window (offscreen), which keeps every line for its
# list boxes: the time of the click and the process's peak memory.
if [ -x "$BIN/epd_window_bench" ]; then
    stats=$(mktemp)
    QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$stats" -f '%M' "$BIN/epd_window_bench" "$work/VRK01.epd" 2>/dev/null
    printf 'window: peak %.1f MB (%.2f x the file)\n' "$(awk "BEGIN {print $(tail -n 1 "$stats") / 1024}")" \
        "$(awk "BEGIN {print $(tail -n 1 "$stats") * 1024 / $size}")"
    rm -f "$stats"
fi
