#!/usr/bin/env bash
# What durability costs the reports: `vrk report` over a store of ENGINES engines (default 5,000
# files), replacing the files of an earlier run, with the data and folder syncs (as shipped)
# and with every sync made a no-op through an LD_PRELOAD shim built here (the cost of the syncs
# is the difference); then the rename over the old file against what earlier versions did,
# removing the old file first (the removal timed on its own, then the run into a folder
# without the old files).
#   bash bench/sync_bench.sh            (BUILD=build RUNS=5 ENGINES=5000 by default)
. "$(dirname "$0")/lib.sh"
ENGINES=${ENGINES:-5000}
work=$(mktemp -d "${BENCH_TMP:-/tmp}/vrk-sync.XXXXXX"); trap 'rm -rf "$work"' EXIT
cat >"$work/nosync.c" <<'C'
/* Every way the tool waits for the disk, made a no-op: only for measuring what the waits cost. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <unistd.h>
int fsync(int fd) { (void)fd; return 0; }
int fdatasync(int fd) { (void)fd; return 0; }
int sync_file_range(int fd, off_t offset, off_t nbytes, unsigned int flags)
{ (void)fd; (void)offset; (void)nbytes; (void)flags; return 0; }
C
cc -shared -fPIC -O2 -o "$work/nosync.so" "$work/nosync.c"
mkdir "$work/data"
"$BIN/gen_store" "$work/data/VRK_Tool.INI" "$ENGINES"
"$BIN/vrk" --dir "$work/data" report >/dev/null
echo "store: $ENGINES engines; $(df -h "$work" | awk 'NR == 2 {print $1 " (" $6 ")"}'); load: $(uptime | sed 's/.*load average: //')"
measure "vrk report, $ENGINES files replaced, synced" "$BIN/vrk" --dir "$work/data" report
synced=$MEDIAN
measure "vrk report, $ENGINES files replaced, no syncs" env LD_PRELOAD="$work/nosync.so" "$BIN/vrk" --dir "$work/data" report
awk -v a="$synced" -v b="$MEDIAN" -v n="$ENGINES" \
    'BEGIN {printf "%-52s %6.2f s   (%.2f ms a report)\n", "cost of the syncs", a - b, (a - b) * 1000 / n}'
removal() { find "$work/data" -name '*.html' -delete; }
start=$(date +%s.%N); removal; end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$ENGINES" \
    'BEGIN {printf "%-52s %6.2f s\n", "removing the " n " old files first (once)", e - s}'
BEFORE_EACH=removal measure "vrk report, $ENGINES files into a folder without them" "$BIN/vrk" --dir "$work/data" report
