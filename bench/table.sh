#!/usr/bin/env bash
# The benchmark table of `make bench`: every vrk command on stores of 1,000, 5,000 and 20,000
# engines with all 50 suites filled (classify on 250,000, 1,000,000 and 4,000,000 EPD lines),
# and the window's first paint. Each row gives the median of RUNS runs, the floor measured in
# the same run (cat of the files the command reads, cp of the files it writes, and the start of
# `vrk --version`), their ratio, the peak memory (also as a multiple of the store file; of the
# result file for import, of the EPD file for classify) and the growth of the median to the
# next size.
#   bash bench/table.sh        (BUILD=build RUNS=5 SIZES="1000 5000 20000"
#                               EPD_SIZES="250000 1000000 4000000" by default)
. "$(dirname "$0")/lib.sh"
SIZES=${SIZES:-"1000 5000 20000"}
EPD_SIZES=${EPD_SIZES:-"250000 1000000 4000000"}
for tool in gen_store gen_results gen_epd; do
    [ -x "$BIN/$tool" ] || { echo "build first: make build (no $BIN/$tool)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/data"
VRK="$BIN/vrk"

# Times are microseconds from bash itself (EPOCHREALTIME without its decimal point): a `date`
# process per reading would cost more than a fast command.
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The start of the program itself, part of every floor.
times=()
for _ in $(seq "$RUNS"); do
    t0=${EPOCHREALTIME/[.,]/}; "$VRK" --version >/dev/null; t1=${EPOCHREALTIME/[.,]/}
    times+=($((t1 - t0)))
done
START_US=$(median "${times[@]}")

declare -A MEDIAN FLOOR SYNCED PEAK BASE
ROWS=()

# run_case LABEL SIZE CMD...: runs CMD $RUNS times after `eval "$PREPARE"` each time; then the
# floor: `cat $READS` and `cp $WRITES` (both eval'd, so globs work), also $RUNS times, and the
# same with the copies then synced to the disk (`sync -f`, one sync of the file system, as a
# command that writes files flushes them before it renames them). BASIS is the size in bytes
# that the peak memory is compared with.
run_case() {
    local label=$1 size=$2; shift 2
    local times=() floors=() synced=() peak=0 t0 t1 t2 kb
    for _ in $(seq "$RUNS"); do
        eval "$PREPARE"
        t0=${EPOCHREALTIME/[.,]/}
        /usr/bin/time -o "$work/mem" -f '%M' "$@" >/dev/null 2>"$work/err" ||
            { echo "$label ($size): failed: $(cat "$work/err")" >&2; exit 1; }
        t1=${EPOCHREALTIME/[.,]/}
        times+=($((t1 - t0)))
        kb=$(tail -n 1 "$work/mem")
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    for _ in $(seq "$RUNS"); do
        rm -rf "$work/copy" && mkdir "$work/copy"
        t0=${EPOCHREALTIME/[.,]/}
        eval "cat $READS >/dev/null"
        [ -z "$WRITES" ] || eval "cp $WRITES \"\$work/copy/\""
        t1=${EPOCHREALTIME/[.,]/}
        [ -z "$WRITES" ] || sync -f "$work/copy"
        t2=${EPOCHREALTIME/[.,]/}
        floors+=($((t1 - t0)))
        synced+=($((t2 - t0)))
    done
    local key="$label|$size"
    MEDIAN[$key]=$(median "${times[@]}")
    FLOOR[$key]=$(($(median "${floors[@]}") + START_US))
    SYNCED[$key]=$(($(median "${synced[@]}") + START_US))
    PEAK[$key]=$peak
    BASE[$key]=$BASIS
    [[ " ${ROWS[*]} " == *" $label "* ]] || ROWS+=("$label")
    printf '.' >&2
}

echo "Generating stores, result and EPD files ..." >&2
for n in $SIZES; do
    "$BIN/gen_store" "$work/store_$n.INI" "$n"
    # What a user's store looks like after any start: sorted and renumbered.
    mkdir -p "$work/norm" && cp "$work/store_$n.INI" "$work/norm/VRK_Tool.INI"
    "$VRK" --dir "$work/norm" set "Engine 1 64-bit" "Elo Rating" 2000 >/dev/null
    mv "$work/norm/VRK_Tool.INI" "$work/store_$n.INI"
    "$BIN/gen_store" "$work/extra_$n.INI" "$n" 2 Other
    "$BIN/gen_results" "$work/results_$n.txt" "$n"
done
for lines in $EPD_SIZES; do
    "$BIN/gen_epd" "$work/epd_$lines.epd" "$lines"
done

for n in $SIZES; do
    store="$work/store_$n.INI"
    BASIS=$(stat -c %s "$store")
    PREPARE="rm -rf \"\$data\" && mkdir \"\$data\" && cp \"$store\" \"\$data/VRK_Tool.INI\""
    READS="\"\$data/VRK_Tool.INI\""
    WRITES=""
    run_case "show" "$n" "$VRK" --dir "$data" show
    run_case "show --csv" "$n" "$VRK" --dir "$data" show --csv
    WRITES="\"\$data/VRK_Tool.INI\""
    run_case "set" "$n" "$VRK" --dir "$data" set "Engine 7 64-bit" "Elo Rating" 2750
    run_case "delete" "$n" "$VRK" --dir "$data" delete "Engine 7 64-bit"
    run_case "estimate" "$n" "$VRK" --dir "$data" estimate
    READS="\"\$data/VRK_Tool.INI\" \"$work/extra_$n.INI\""
    run_case "merge (as many new engines)" "$n" "$VRK" --dir "$data" merge "$work/extra_$n.INI"
    READS="\"\$data/VRK_Tool.INI\""
    WRITES="\"\$data/VRK_Tool.INI\" \"\$data/VRK_Tool.html\""
    run_case "report --compound" "$n" "$VRK" --dir "$data" report --compound
    WRITES="\"\$data\"/*"
    run_case "report (one file each)" "$n" "$VRK" --dir "$data" report
    # Into an empty store, as a first tournament is; its peak is set against the result file.
    BASIS=$(stat -c %s "$work/results_$n.txt")
    PREPARE="rm -rf \"\$data\" && mkdir \"\$data\""
    READS="\"$work/results_$n.txt\""
    WRITES="\"\$data/VRK_Tool.INI\""
    run_case "import" "$n" "$VRK" --dir "$data" import "$work/results_$n.txt"
done

for lines in $EPD_SIZES; do
    epd="$work/epd_$lines.epd"
    BASIS=$(stat -c %s "$epd")
    PREPARE="rm -rf \"\$data\" && mkdir \"\$data\""
    READS="\"$epd\""
    WRITES="\"\$data\"/VRK_*.epd"
    run_case "classify" "$lines" "$VRK" classify --out "$data" "$epd"
done

# The window: process start until the engine grid is painted (offscreen, design size).
if [ -x "$BIN/window_startup" ]; then
    for n in $SIZES; do
        store="$work/store_$n.INI"
        mkdir -p "$work/win" && cp "$store" "$work/win/VRK_Tool.INI"
        times=() peak=0
        for _ in $(seq "$RUNS"); do
            out=$(QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$work/mem" -f '%M' \
                "$BIN/window_startup" "$work/win" --first-paint 2>/dev/null) ||
                { echo "window_startup failed" >&2; exit 1; }
            ms=$(sed -n 's/^grid shown after \([0-9]*\) ms.*/\1/p' <<<"$out")
            times+=($((ms * 1000)))
            kb=$(tail -n 1 "$work/mem")
            [ "$kb" -gt "$peak" ] && peak=$kb
        done
        key="window first paint|$n"
        MEDIAN[$key]=$(median "${times[@]}")
        FLOOR[$key]=0
        SYNCED[$key]=0
        PEAK[$key]=$peak
        BASE[$key]=$(stat -c %s "$store")
        [[ " ${ROWS[*]} " == *" window first paint "* ]] || ROWS+=("window first paint")
        printf '.' >&2
    done
fi
echo >&2

printf '%s runs each, median; floor = cat of the files read + cp of the files written + vrk --version start (%.1f ms); synced = the floor with the copies synced to the disk\n\n' \
    "$RUNS" "$(awk "BEGIN {print $START_US / 1000}")"
echo '| command | size | median | floor | × floor | synced | × synced | peak MiB | peak ÷ file | growth to next size |'
echo '|---|---:|---:|---:|---:|---:|---:|---:|---:|---|'
for label in "${ROWS[@]}"; do
    sizes=$SIZES
    [ "$label" = classify ] && sizes=$EPD_SIZES
    read -r -a list <<<"$sizes"
    for i in "${!list[@]}"; do
        n=${list[$i]}
        key="$label|$n"
        [ -n "${MEDIAN[$key]:-}" ] || continue
        growth="—"
        if [ $((i + 1)) -lt ${#list[@]} ]; then
            next="$label|${list[$((i + 1))]}"
            growth=$(awk -v a="${MEDIAN[$key]}" -v b="${MEDIAN[$next]}" -v n="$n" -v m="${list[$((i + 1))]}" \
                'BEGIN {printf "%.1f× for %g×", b / a, m / n}')
        fi
        awk -v l="$label" -v n="$n" -v t="${MEDIAN[$key]}" -v f="${FLOOR[$key]}" -v p="${PEAK[$key]}" \
            -v s="${SYNCED[$key]}" -v b="${BASE[$key]}" -v g="$growth" 'BEGIN {
            ratio = f > 0 ? sprintf("%.1f", t / f) : "—"
            floor = f > 0 ? sprintf("%.3f s", f / 1e6) : "—"
            sratio = s > 0 ? sprintf("%.1f", t / s) : "—"
            synced = s > 0 ? sprintf("%.3f s", s / 1e6) : "—"
            printf "| %s | %d | %.3f s | %s | %s | %s | %s | %.0f | %.1f | %s |\n", l, n, t / 1e6, floor, ratio, synced, sratio, p / 1024, p * 1024 / b, g
        }'
    done
done
