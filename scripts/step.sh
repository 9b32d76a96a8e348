#!/usr/bin/env bash
# step.sh LOG LABEL CMD...: runs CMD with its output going to LOG and prints one line for it,
# "LABEL ... done (12 s)". When CMD fails, the end of LOG is shown, so the reason is not lost.
set -uo pipefail
log=$1 label=$2
shift 2
mkdir -p "$(dirname "$log")"
printf '%s ... ' "$label"
start=$SECONDS
status=0
"$@" >"$log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  printf 'done (%d s)\n' $((SECONDS - start))
  exit 0
fi
printf 'FAILED (exit status %d); the last lines of %s:\n' "$status" "$log"
tail -n 40 "$log"
exit "$status"
