# Shared helpers of the benchmark scripts. Source it: . "$(dirname "$0")/lib.sh"
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
BIN="$BUILD/bin"
RUNS=${RUNS:-5}

[ -x "$BIN/vrk" ] || { echo "build first: make build (looked in $BIN)" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian package 'time')" >&2; exit 1; }

# measure LABEL CMD...: runs CMD $RUNS times; prints the median wall time and the largest peak RSS,
# and leaves the median seconds in $MEDIAN. $BEFORE_EACH, when set, runs before every run (for
# example to remove the store an earlier run wrote).
measure() {
    local label=$1; shift
    local times=() peak=0 out stats
    stats=$(mktemp)
    for _ in $(seq "$RUNS"); do
        [ -z "${BEFORE_EACH:-}" ] || eval "$BEFORE_EACH"
        /usr/bin/time -o "$stats" -f '%e %M' "$@" >/dev/null 2>&1 || { echo "$label: command failed" >&2; exit 1; }
        out=$(tail -n 1 "$stats")
        times+=("${out% *}")
        [ "${out#* }" -gt "$peak" ] && peak=${out#* }
    done
    rm -f "$stats"
    MEDIAN=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    local median=$MEDIAN
    printf '%-52s median %6.2f s   peak %6.1f MB   (%s runs)\n' "$label" "$median" "$(awk "BEGIN {print $peak / 1024}")" "$RUNS"
}
