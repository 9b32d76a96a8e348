#!/usr/bin/env bash
# Elo estimation: accuracy of the fit against a long-double least-squares reference on random
# data sets, the time of CalculateEstimates on 5,000 engines, and `vrk estimate` end to end
# (load, save, estimate, save) on a store of 5,000 engines.
# Targets: worst relative coefficient difference 1e-6 or better; CalculateEstimates on 5,000
# engines well under 0.2 s (Release build).
#   bash bench/estimate_bench.sh       (BUILD=build RUNS=5 DATASETS=2000 SEED=1 by default)
. "$(dirname "$0")/lib.sh"
DATASETS=${DATASETS:-2000}
SEED=${SEED:-1}
[ -x "$BIN/estimate_accuracy" ] || { echo "build first: estimate_accuracy missing in $BIN" >&2; exit 1; }
"$BIN/estimate_accuracy" "$DATASETS" "$SEED"

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$BIN/gen_store" "$work/VRK_Tool.INI" 5000
# gen_store rates every tenth engine: 500 reference rows per line.
measure "vrk estimate (5000 engines, 500 rated)" "$BIN/vrk" --dir "$work" estimate
