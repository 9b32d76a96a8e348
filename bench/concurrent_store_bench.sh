#!/usr/bin/env bash
# Many programs on one store: each round starts 10 `vrk import`s of different result files and
# 10 `vrk set`s of ratings at once on one store, waits for all, and then looks for every engine
# and every cell they wrote. Changing commands hold VRK_Tool.INI.lock from their load to their
# save, so no round may lose anything; the figures say how long the rounds took and how long a
# command waited its turn.
# Target: 0 commands failed, 0 engines or cells missing or wrong, in every round.
#   bash bench/concurrent_store_bench.sh        (BUILD=build ROUNDS=20 IMPORTS=10 SETS=10)
. "$(dirname "$0")/lib.sh"
ROUNDS=${ROUNDS:-20}
IMPORTS=${IMPORTS:-10}
SETS=${SETS:-10}
ENGINES_PER_FILE=3
SUITES_PER_ENGINE=2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# The numbers of result file i, engine k, suite s: each cell is different, so a cell from another
# engine, suite or file is seen.
score() { echo "$(( $1 * 100 + $2 * 10 + $3 ))/$(( 1000 + $1 ))"; }
pts() { echo "$(( $1 * 1000 + $2 * 100 + $3 ))/$(( 10000 + $2 ))"; }
needed() { echo "$(( $1 + $2 * 7 + $3 * 3 ))/$(( 500 + $3 ))"; }

result_file() { # result_file I PATH
    local i=$1 k s
    {
        printf '[MaxValues]\r\nnEngines=%d\r\n' "$ENGINES_PER_FILE"
        for k in $(seq "$ENGINES_PER_FILE"); do
            for s in $(seq "$SUITES_PER_ENGINE"); do
                printf '[Engine%04d.Epd%07d]\r\nEngine=Import %02d-%d\r\nEPD=VRK%02d.epd\r\n' "$k" "$s" "$i" "$k" "$s"
                printf 'Score=%s\r\nPts=%s\r\nTimeNeeded=%s\r\n' "$(score "$i" "$k" "$s")" "$(pts "$i" "$k" "$s")" "$(needed "$i" "$k" "$s")"
            done
        done
    } >"$2"
}

for i in $(seq "$IMPORTS"); do result_file "$i" "$work/result_$i.txt"; done
# The engines the sets rate, in one seed file imported before each round.
{
    printf '[MaxValues]\r\nnEngines=%d\r\n' "$SETS"
    for j in $(seq "$SETS"); do
        printf '[Engine%04d.Epd0000001]\r\nEngine=Rated %02d\r\nEPD=VRK01.epd\r\nScore=1/2\r\n' "$j" "$j"
    done
} >"$work/seed.txt"

failed_commands=0 missing=0 wrong=0 checked_cells=0 checked_engines=0
round_times=() waits=()
for round in $(seq "$ROUNDS"); do
    data="$work/round"; rm -rf "$data"; mkdir "$data"
    "$BIN/vrk" --dir "$data" import "$work/seed.txt" 2>/dev/null
    pids=() logs=()
    start=$(date +%s.%N)
    for i in $(seq "$IMPORTS"); do
        /usr/bin/time -o "$data/time_import_$i" -f '%e' "$BIN/vrk" --dir "$data" import "$work/result_$i.txt" >"$data/out_import_$i" 2>&1 &
        pids+=($!)
    done
    for j in $(seq "$SETS"); do
        /usr/bin/time -o "$data/time_set_$j" -f '%e' "$BIN/vrk" --dir "$data" set "$(printf 'Rated %02d' "$j")" "Elo Rating" "$(( 2000 + round * 10 + j ))" >"$data/out_set_$j" 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || { failed_commands=$((failed_commands + 1)); echo "round $round: a command failed:" >&2; cat "$data"/out_* >&2; }
    done
    end=$(date +%s.%N)
    round_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')")
    for f in "$data"/time_*; do waits+=("$(tail -n 1 "$f")"); done

    # Every engine and cell, read from the store (";"-separated, the suite cells from field 10).
    store="$data/VRK_Tool.INI"
    for i in $(seq "$IMPORTS"); do
        for k in $(seq "$ENGINES_PER_FILE"); do
            name=$(printf 'Import %02d-%d' "$i" "$k")
            line=$(awk -F';' -v n="$name" '$2 == n' "$store")
            checked_engines=$((checked_engines + 1))
            if [ -z "$line" ]; then
                missing=$((missing + 1)); echo "round $round: $name missing" >&2; continue
            fi
            for s in $(seq "$SUITES_PER_ENGINE"); do
                expect="$(score "$i" "$k" "$s");$(pts "$i" "$k" "$s");$(needed "$i" "$k" "$s")"
                expect=${expect//\//;}
                got=$(echo "$line" | awk -F';' -v s="$s" '{b = 10 + 6 * (s - 1); print $b ";" $(b+1) ";" $(b+2) ";" $(b+3) ";" $(b+4) ";" $(b+5)}')
                checked_cells=$((checked_cells + 6))
                [ "$got" = "$expect" ] || { wrong=$((wrong + 1)); echo "round $round: $name suite $s: $got, expected $expect" >&2; }
            done
        done
    done
    for j in $(seq "$SETS"); do
        name=$(printf 'Rated %02d' "$j")
        got=$(awk -F';' -v n="$name" '$2 == n {print $3}' "$store")
        checked_engines=$((checked_engines + 1)); checked_cells=$((checked_cells + 1))
        [ "$got" = "$(( 2000 + round * 10 + j ))" ] || { wrong=$((wrong + 1)); echo "round $round: $name rating '$got'" >&2; }
    done
    engines=$(grep -c . "$store")
    [ "$engines" -eq $((IMPORTS * ENGINES_PER_FILE + SETS)) ] || { wrong=$((wrong + 1)); echo "round $round: $engines store lines" >&2; }
    [ ! -e "$store.lock" ] || { wrong=$((wrong + 1)); echo "round $round: the lock was left behind" >&2; }
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
largest() { printf '%s\n' "$@" | sort -n | tail -n 1; }
echo "rounds: $ROUNDS, each $IMPORTS vrk import + $SETS vrk set at once on one store (load: $(cut -d' ' -f1-3 /proc/loadavg))"
echo "commands: $((ROUNDS * (IMPORTS + SETS))), failed: $failed_commands"
echo "engines checked: $checked_engines, cells checked: $checked_cells, missing engines: $missing, wrong cells or lines: $wrong"
printf 'round wall time: median %.2f s, largest %.2f s\n' "$(median "${round_times[@]}")" "$(largest "${round_times[@]}")"
printf 'one command, start to end (its wait for the lock included): median %.2f s, largest %.2f s\n' "$(median "${waits[@]}")" "$(largest "${waits[@]}")"
[ "$failed_commands" -eq 0 ] && [ "$missing" -eq 0 ] && [ "$wrong" -eq 0 ]
