#!/usr/bin/env bash
# Store load/save speed: `vrk show` (load and print) and `vrk set` (load, save at once, write a
# cell, save) on a store of 5,000 engines with all 50 suites filled.
# Targets: show under 0.5 s, peak memory under 150 MB (Release build).
#   bash bench/store_bench.sh          (BUILD=build RUNS=5 ENGINES=5000 by default)
. "$(dirname "$0")/lib.sh"
ENGINES=${ENGINES:-5000}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$BIN/gen_store" "$work/VRK_Tool.INI" "$ENGINES"
echo "store: $ENGINES engines, $(du -h "$work/VRK_Tool.INI" | cut -f1)"
measure "vrk show ($ENGINES engines)" "$BIN/vrk" --dir "$work" show
measure "vrk show --csv ($ENGINES engines)" "$BIN/vrk" --dir "$work" show --csv
measure "vrk set ($ENGINES engines, two saves)" "$BIN/vrk" --dir "$work" set "Engine 1 64-bit" "Elo Rating" 2000
