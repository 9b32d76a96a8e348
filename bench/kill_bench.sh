#!/usr/bin/env bash
# Kill figures of every writer: tst_kill_writers with KILLS kills (default 100) a command and
# signal: vrk report (300 files), report --compound, classify (the six outputs), merge and import
# (the store), SIGKILL, and SIGTERM and SIGINT for reports and classify. Prints one line a row:
# how many kills left every file old, every file new or some new, torn or missing files (must
# be 0), sets mixed until the next run, files the kill left and files left after the next run
# (must be 0). Several minutes.
#   bash bench/kill_bench.sh            (BUILD=build KILLS=100 by default; KILL_SEED fixes the seed)
. "$(dirname "$0")/lib.sh"
KILLS=${KILLS:-100}
[ -x "$BIN/tst_kill_writers" ] || { echo "build first: tst_kill_writers missing in $BIN" >&2; exit 1; }
echo "load: $(uptime | sed 's/.*load average/load average/')"
export VRK_KILL_ITERATIONS=$KILLS QTEST_FUNCTION_TIMEOUT=3600000
[ -z "${KILL_SEED:-}" ] || export VRK_KILL_SEED=$KILL_SEED
status=0
QT_QPA_PLATFORM=offscreen "$BIN/tst_kill_writers" >"${TMPDIR:-/tmp}/kill_bench.$$" 2>&1 || status=$?
sed -n 's/^QINFO  : [^)]*) //p; /^FAIL/p; /^Totals/p' "${TMPDIR:-/tmp}/kill_bench.$$"
rm -f "${TMPDIR:-/tmp}/kill_bench.$$"
exit $status
