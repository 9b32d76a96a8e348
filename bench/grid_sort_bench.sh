#!/usr/bin/env bash
# The engine grid's sort and find over stores of 5,000 and 20,000 engines with all 50 suites
# filled: sorting by a number column and by the names and back, a name filter set and cleared,
# and "Calculate Estimates" in the store order and on a view sorted by its results (the
# re-sort after an operation). Offscreen platform, design size; each step includes the repaint.
#   BUILD=build bash bench/grid_sort_bench.sh      (SIZES="5000 20000" RUNS=5 by default)
. "$(dirname "$0")/lib.sh"
SIZES=${SIZES:-"5000 20000"}
for tool in gen_store grid_sort_timer; do
    [ -x "$BIN/$tool" ] || { echo "build first: make build (no $BIN/$tool)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for engines in $SIZES; do
    mkdir "$work/$engines"
    "$BIN/gen_store" "$work/$engines/VRK_Tool.INI" "$engines" 1
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$BIN/grid_sort_timer" "$work/$engines" "$RUNS"
done
