#!/usr/bin/env bash
# HTML report speed on a store of 5,000 engines with all 50 suites filled: `vrk report
# --compound` (one file) and `vrk report` (5,000 files), each as a whole command (load, save at
# once, reports, save), then the report operations alone (report_timer).
# Targets: compound report under 1 s, separate reports under 3 s (Release build).
#   bash bench/report_bench.sh          (BUILD=build RUNS=5 ENGINES=5000 by default)
. "$(dirname "$0")/lib.sh"
ENGINES=${ENGINES:-5000}
[ -x "$BIN/report_timer" ] || { echo "build first: report_timer missing in $BIN" >&2; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"$BIN/gen_store" "$work/VRK_Tool.INI" "$ENGINES"
echo "store: $ENGINES engines, $(du -h "$work/VRK_Tool.INI" | cut -f1)"
measure "vrk report --compound ($ENGINES engines)" "$BIN/vrk" --dir "$work" report --compound
echo "compound file: $(du -h "$work/VRK_Tool.html" | cut -f1)"
measure "vrk report ($ENGINES files, replacing)" "$BIN/vrk" --dir "$work" report
echo "separate files: $(find "$work" -name '*.html' ! -name VRK_Tool.html | wc -l)"
mkdir "$work/timer"
"$BIN/report_timer" "$work" "$work/timer" "$RUNS"
if [ -x "$BIN/report_window_timer" ]; then
    read -r compound separate < <(QT_QPA_PLATFORM=offscreen "$BIN/report_window_timer" "$work" 2>/dev/null)
    printf '%-48s %6.2f s\n' "window: Generate Compound Html (with save)" "$compound"
    printf '%-48s %6.2f s\n' "window: Generate Separate Htmls (with save)" "$separate"
fi
